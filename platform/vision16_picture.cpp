// TARGA reading for the board's picture video source. The header is the
// usual 18 bytes; a colour map, if any, follows the identification field,
// then the pixels, stored bottom row first unless bit 5 of the descriptor
// says top row first (bit 4: right to left).
#include "platform/vision16_picture.h"

#include "platform/photo.h"

#include <fstream>
#include <iterator>

namespace {

// The largest picture accepted as a video source: it is scaled to the
// board's 512 x 486 anyway, and a larger one is more likely a broken header.
constexpr uint32_t MAX_SOURCE_PIXELS = 4096u * 4096u;

// A cursor over bytes it does not own. Reading past the end yields 0 and sets short_read, which
// nothing clears, so the decoder can read many fields in a row and test for truncation once
// afterwards.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool short_read = false;

    uint8_t byte()
    {
        if (at >= size) {
            short_read = true;
            return 0;
        }
        return data[at++];
    }
    uint16_t word()
    {
        // The low byte is read in its own statement because C++ does not fix the order in which
        // the two operands of | are evaluated.
        uint16_t low = byte();
        return uint16_t(low | (byte() << 8));
    }
};

// Keeps the top five bits of each colour: red 255, green 128, blue 8 become 31, 16 and 1, packed
// as 7E01h.
uint16_t colour_word(uint8_t red, uint8_t green, uint8_t blue)
{
    return uint16_t(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
}

// One stored value of `bits` bits (15, 16, 24 or 32) as a colour word.
uint16_t true_colour(Reader& in, int bits)
{
    // These depths already hold five bits a colour in the board's order; only bit 15 is dropped.
    if (bits <= 16) return uint16_t(in.word() & 0x7FFF);
    uint8_t blue = in.byte(), green = in.byte(), red = in.byte();
    if (bits == 32) in.byte();   // alpha
    return colour_word(red, green, blue);
}

}  // namespace

// The picture is emptied first and filled only after all the pixel data has been read, so a false
// return leaves it empty.
bool vision16_decode_targa(const uint8_t* data, size_t size, Vision16Picture& picture, std::string& error)
{
    picture = Vision16Picture{};
    Reader in{data, size};
    uint8_t id_length = in.byte();
    uint8_t map_type = in.byte();
    uint8_t image_type = in.byte();
    uint16_t map_first = in.word();
    uint16_t map_length = in.word();
    uint8_t map_bits = in.byte();
    in.word();   // x origin
    in.word();   // y origin
    uint16_t width = in.word();
    uint16_t height = in.word();
    uint8_t depth = in.byte();
    uint8_t descriptor = in.byte();
    if (in.short_read) {
        error = "the header is incomplete";
        return false;
    }
    bool mapped = image_type == 1 || image_type == 9;
    bool grey = image_type == 3 || image_type == 11;
    // Also true for types above 11, but the next test refuses those.
    bool run_length = image_type >= 9;
    if (!(mapped || grey || image_type == 2 || image_type == 10)) {
        error = "picture type " + std::to_string(image_type) + " is not a TARGA type it can show";
        return false;
    }
    // A map with a picture type that does not use one is accepted; it still has to be read to
    // reach the pixels behind it.
    if (map_type > 1 || (mapped && map_type != 1)) {
        error = "the colour map type does not fit the picture type";
        return false;
    }
    bool depth_ok = mapped ? (depth == 8 || depth == 16)
                  : grey   ? depth == 8
                           : (depth == 15 || depth == 16 || depth == 24 || depth == 32);
    if (!depth_ok) {
        error = std::to_string(depth) + " bits a pixel do not fit picture type " + std::to_string(image_type);
        return false;
    }
    // The product cannot wrap: 65535 x 65535 still fits in 32 bits.
    if (width == 0 || height == 0 || uint32_t(width) * height > MAX_SOURCE_PIXELS) {
        error = "the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        return false;
    }
    // Not checked against the size here: a skip past the end makes the next byte() set short_read.
    in.at += id_length;

    std::vector<uint16_t> map;
    if (map_type == 1) {
        if (map_bits != 15 && map_bits != 16 && map_bits != 24 && map_bits != 32) {
            error = "colour map entries of " + std::to_string(map_bits) + " bits";
            return false;
        }
        map.resize(map_length);
        for (uint16_t& entry : map) entry = true_colour(in, map_bits);
    }

    auto pixel = [&]() -> uint16_t {
        if (grey) {
            uint8_t v = in.byte();
            return colour_word(v, v, v);
        }
        if (mapped) {
            uint32_t index = depth == 8 ? in.byte() : in.word();
            // Entry 0 of the map stands for index map_first: with map_first 16 and four entries,
            // indexes 16 to 19 find a colour and others give black.
            return (index >= map_first && index - map_first < map.size()) ? map[index - map_first] : 0;
        }
        return true_colour(in, depth);
    };

    uint32_t total = uint32_t(width) * height;
    std::vector<uint16_t> stored(total);
    for (uint32_t i = 0; i < total && !in.short_read;) {
        if (!run_length) {
            stored[i++] = pixel();
            continue;
        }
        uint8_t packet = in.byte();
        // The low seven bits hold the count less one: 83h repeats one value four times, 03h is
        // followed by four separate values.
        uint32_t count = uint32_t(packet & 0x7F) + 1;
        if (packet & 0x80) {
            uint16_t value = pixel();
            // The test on i cuts off a packet that runs past the last pixel. A packet may cross
            // from one row into the next, since stored is one flat array.
            for (uint32_t k = 0; k < count && i < total; ++k) stored[i++] = value;
        } else {
            for (uint32_t k = 0; k < count && i < total; ++k) stored[i++] = pixel();
        }
    }
    // Catches a colour map cut short as well as missing pixels.
    if (in.short_read) {
        error = "the pixel data ends early";
        return false;
    }

    bool top_first = descriptor & 0x20;
    bool right_to_left = descriptor & 0x10;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(total);
    for (uint32_t row = 0; row < height; ++row) {
        // Turns the stored order into top row first, left to right: with height 3 and the bottom
        // row stored first, rows 0, 1, 2 come from 2, 1, 0.
        uint32_t from_row = top_first ? row : height - 1 - row;
        for (uint32_t column = 0; column < width; ++column) {
            uint32_t from_column = right_to_left ? width - 1 - column : column;
            picture.pixels[row * width + column] = stored[from_row * width + from_column];
        }
    }
    return true;
}

bool vision16_read_targa(const std::string& path, Vision16Picture& picture, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!vision16_decode_targa(bytes.data(), bytes.size(), picture, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// Data not recognised as a photo is tried as TARGA. A photo is first converted to TARGA in memory,
// so both ways end in the same decoder; if the conversion fails, decoding is skipped and picture
// is left as it was.
bool vision16_decode_picture(const uint8_t* data, size_t size, Vision16Picture& picture, std::string& error)
{
    if (photo_format(data, size) == PhotoFormat::none) return vision16_decode_targa(data, size, picture, error);
    std::vector<uint8_t> targa;
    return photo_to_targa(data, size, PhotoLimits{}, targa, error) &&
           vision16_decode_targa(targa.data(), targa.size(), picture, error);
}
