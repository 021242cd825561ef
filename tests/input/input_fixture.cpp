/*
 * Builds TARGA files in memory together with the pixel values the reader is expected to serve for
 * them, and gives each test a machine running on its own temporary directory. make_picture works
 * out one colour per pixel and writes it twice, as stored bytes and as a tagged expected value, so
 * that a test can compare what the reader returns with p.expect. header_bytes and targa_file turn
 * the result into a file image, which write_file puts in the directory before open_picture loads
 * it. SetUp has to run first, since the file helpers all work below dir.
 */
#include "input_fixture.h"

#include "input/picture_name.h"
#include "core/settings.h"
#include "input/picture_loader.h"
#include "platform/dos.h"
#include "input/picture_reader.h"

#include <cstring>
#include <fstream>
#include <random>

// The order of the calls is the file layout: six single bytes and six words make the 18 bytes.
// Fields are written one at a time, so struct padding and host byte order have no effect.
Bytes header_bytes(const TargaHeader& h)
{
    Bytes b;
    auto byte = [&](uint8_t v) { b.push_back(v); };
    auto word = [&](uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    byte(h.id_length);
    byte(h.colour_map_type);
    byte(h.image_type);
    word(h.colour_map_first);
    word(h.colour_map_length);
    byte(h.colour_map_entry_size);
    word(h.x_origin);
    word(h.y_origin);
    word(h.width);
    word(h.height);
    byte(h.pixel_depth);
    byte(h.image_descriptor);
    return b;
}

Bytes targa_file(const TargaHeader& h, const Bytes& id, const Bytes& map, const Bytes& data)
{
    Bytes b = header_bytes(h);
    b.insert(b.end(), id.begin(), id.end());
    b.insert(b.end(), map.begin(), map.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes rle_encode(const Bytes& pixels, int pixel_bytes)
{
    // Counts whole pixels only; bytes left over at the end are not encoded. Empty input gives
    // empty output.
    const size_t n = pixels.size() / size_t(pixel_bytes);
    auto same = [&](size_t a, size_t b) {
        return std::memcmp(&pixels[a * pixel_bytes], &pixels[b * pixel_bytes], size_t(pixel_bytes)) == 0;
    };
    Bytes out;
    size_t i = 0;
    while (i < n) {
        // A packet keeps its count less one in seven bits, hence the limit of 128. A run of 130
        // equal pixels becomes 0xFF and the pixel, then 0x81 and the pixel.
        size_t run = 1;
        while (i + run < n && run < 128 && same(i, i + run)) ++run;
        if (run >= 2) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), &pixels[i * pixel_bytes], &pixels[(i + 1) * pixel_bytes]);
            i += run;
            continue;
        }
        // The raw packet stops before a pixel that equals its successor, so that the pair opens a
        // run packet. Pixels A B C C give 0x01 A B, then 0x81 C.
        size_t raw = 1;
        while (i + raw < n && raw < 128 && !(i + raw + 1 < n && same(i + raw, i + raw + 1))) ++raw;
        out.push_back(uint8_t(raw - 1));
        out.insert(out.end(), &pixels[i * pixel_bytes], &pixels[(i + raw) * pixel_bytes]);
        i += raw;
    }
    return out;
}

namespace {

// Colour of picture pixel (x, y): pairs of equal columns make runs, every
// third row is one colour so that runs cross into the next row.
struct Rgb {
    uint8_t r, g, b;
};
Rgb colour_at(int x, int y)
{
    // Sums past 255 wrap in the casts. Columns 2 and 3 of row 0 both give red 53, green 34, blue
    // 242.
    if (y % 3 == 1) return {uint8_t(40 + y), 200, uint8_t(7 * y)};
    int c = x / 2;
    return {uint8_t(c * 53 + y * 17), uint8_t(c * 29 + y * 71 + 5), uint8_t(255 - c * 13 - y * 3)};
}

// Bit 15 is set where x has its 4 bit (4 << 13 is 0x8000), so it changes every four columns and
// splits even a one-colour row into runs of at most four within the row.
uint16_t word_of(Rgb c, int x) { return uint16_t((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3 | (x & 4) << 13); }

}  // namespace

TestPicture make_picture(const PictureKind& kind, int width, int height, bool top_down, int id_length)
{
    TestPicture p;
    TargaHeader& h = p.header;
    // The header field is one byte while the loop below stores id_length bytes, so the two agree
    // only for 0 to 255.
    h.id_length = uint8_t(id_length);
    h.image_type = kind.image_type;
    h.width = uint16_t(width);
    h.height = uint16_t(height);
    h.pixel_depth = kind.pixel_depth;
    h.image_descriptor = top_down ? TARGA_TOP_DOWN : 0;
    for (int i = 0; i < id_length; ++i) p.id.push_back(uint8_t(i * 7 + 1));
    const bool mapped = kind.image_type == 1 || kind.image_type == 9;
    const bool grey = kind.image_type == 3 || kind.image_type == 11;
    // A mapped picture uses entries 3.. of a map stored from entry 3 on.
    constexpr int MAP_FIRST = 3, MAP_COLOURS = 40;
    if (mapped) {
        h.colour_map_type = 1;
        h.colour_map_first = MAP_FIRST;
        h.colour_map_length = MAP_COLOURS;
        h.colour_map_entry_size = kind.map_entry_size;
        for (int e = 0; e < MAP_COLOURS; ++e) {
            // Column e * 2 halves back to e in colour_at, and row 0 is not a one-colour row, so
            // each entry gets its own colour.
            Rgb c = colour_at(e * 2, 0);
            if (kind.map_entry_size == 24) {
                p.map.insert(p.map.end(), {c.b, c.g, c.r});
            } else {
                uint16_t w = word_of(c, 0);
                p.map.insert(p.map.end(), {uint8_t(w), uint8_t(w >> 8)});
            }
        }
    }
    const int pixel_bytes = (kind.pixel_depth + 7) / 8;
    p.expect.resize(size_t(width) * size_t(height));
    std::vector<Bytes> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        Bytes& row = rows[size_t(y)];
        for (int x = 0; x < width; ++x) {
            Rgb c = colour_at(x, y);
            SourcePixel& e = p.expect[size_t(y) * size_t(width) + size_t(x)];
            if (mapped) {
                // The stored index counts from MAP_FIRST, the place in p.map from 0: column 4 of
                // row 2 stores 3 + 6 = 9, which is map entry 6.
                int index = MAP_FIRST + (y % 3 == 1 ? 0 : (x / 2 + y) % MAP_COLOURS);
                if (index >= MAP_FIRST + MAP_COLOURS) index -= MAP_COLOURS;
                row.push_back(uint8_t(index));
                const uint8_t* m = &p.map[size_t(index - MAP_FIRST) * (kind.map_entry_size == 24 ? 3 : 2)];
                // The expected value carries its kind in the top byte and the colour below it,
                // taken from the map bytes just written.
                e = kind.map_entry_size == 24 ? SOURCE_RGB << 24 | uint32_t(m[2]) << 16 | uint32_t(m[1]) << 8 | m[0]
                                              : SOURCE_WORD << 24 | uint32_t(m[1]) << 8 | m[0];
            } else if (grey) {
                row.push_back(c.r);
                e = SOURCE_GREY << 24 | c.r;
            } else if (pixel_bytes == 2) {
                uint16_t w = word_of(c, x);
                row.insert(row.end(), {uint8_t(w), uint8_t(w >> 8)});
                // Bit 15 stays in the expected word, so the reader has to pass it through.
                e = SOURCE_WORD << 24 | w;
            } else {
                row.insert(row.end(), {c.b, c.g, c.r});
                // Neighbouring columns differ in this byte, and rle_encode compares whole pixels,
                // so equal colours side by side in a 32-bit row do not form a run.
                if (pixel_bytes == 4) row.push_back(uint8_t(x * 9 + 1));   // attribute byte, not served
                e = SOURCE_RGB << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
            }
        }
    }
    Bytes data;
    for (int i = 0; i < height; ++i) {
        // Only the file order changes; p.expect stays bottom row first. With 7 rows stored top
        // down, the first row in the file is row 6.
        const Bytes& row = rows[size_t(top_down ? height - 1 - i : i)];
        data.insert(data.end(), row.begin(), row.end());
    }
    // Types 9 to 11 are the run-length ones. Packing comes after the rows are joined, which lets a
    // packet span two rows.
    p.stored = kind.image_type > 8 ? rle_encode(data, pixel_bytes) : data;
    return p;
}

void InputTest::SetUp()
{
    // One generator per process, seeded once, so successive tests draw different directory names.
    static std::mt19937_64 seed{std::random_device{}()};
    dir = std::filesystem::temp_directory_path() / ("pavo_input_" + std::to_string(seed()));
    std::filesystem::create_directories(dir);
    MachineConfig config;
    config.start_directory = dir.string();
    fresh_machine(config);
    set_picture_chosen(true);
}

void InputTest::boot_with_script(const std::string& script)
{
    // The script is written before the machine that is given its path starts. It shares the
    // directory with the test's files, so SCRIPT.TXT is a taken name.
    write_file("SCRIPT.TXT", Bytes(script.begin(), script.end()));
    MachineConfig config;
    config.start_directory = dir.string();
    config.script = (dir / "SCRIPT.TXT").string();
    fresh_machine(config);
    set_picture_chosen(true);
}

std::string InputTest::dumped_row(const std::string& file, int row) const
{
    std::ifstream in(dir / file);
    std::string line;
    std::getline(in, line);   // the header line
    // Row 0 is the line after the header, so row + 1 lines are read. A missing file gives an empty
    // string.
    for (int r = 0; r <= row && std::getline(in, line); ++r) {
    }
    // One character a cell: the box-drawing characters (UTF-8 sequences) become '#'.
    std::string cells;
    // A lead byte (0xC0 and up) yields the '#', and continuation bytes (0x80 to 0xBF) are dropped:
    // E2 94 80 counts as one cell.
    for (unsigned char c : line) {
        if (c < 0x80) cells += char(c);
        else if (c >= 0xC0) cells += '#';
    }
    return cells;
}

void InputTest::TearDown()
{
    // With an error code, a directory that cannot be removed does not throw out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void InputTest::write_file(const std::string& name, const Bytes& bytes) const
{
    // Binary mode keeps 0x0A bytes from being translated; an existing file of that name is
    // replaced.
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A missing file reads as empty, just like an empty one; exists tells them apart.
Bytes InputTest::read_file(const std::string& name) const
{
    std::ifstream in(dir / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool InputTest::exists(const std::string& name) const { return std::filesystem::exists(dir / name); }

int16_t InputTest::open_picture(const char* name)
{
    // The writers know the picture by its name, as after a load.
    set_picture_name(name);
    return picture_open(name, colour_map_buffer);
}

Bytes InputTest::work_file_bytes() const
{
    const int handle = picture_reader.picture_handle;
    // The handle is the reader's own, so its position is noted here and put back after the read. A
    // picture must be open.
    const long at = dos_seek(handle, 0, DOS_SEEK_CUR);
    const long size = dos_seek(handle, 0, DOS_SEEK_END);
    // A failed seek, giving a negative size, ends in an empty result.
    Bytes bytes(size > 0 ? size_t(size) : 0);
    dos_seek(handle, 0, DOS_SEEK_SET);
    if (!bytes.empty()) dos_read(handle, bytes.data(), unsigned(bytes.size()));
    dos_seek(handle, at, DOS_SEEK_SET);
    return bytes;
}
