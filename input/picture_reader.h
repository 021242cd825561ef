// The TARGA picture file reader: header check, colour map, and pixels served
// from a buffer of two consecutive rows, read forward a pair at a time and
// re-read after a seek when an earlier row is asked for.
//
// Rows are counted from the bottom of the picture: row 0 is the bottom row,
// whichever way round the file stores them (bit 5 of image_descriptor).
#pragma once

#include <array>
#include <cstdint>

// File layout (little-endian), 18 bytes:
//   0 id_length  1 colour_map_type  2 image_type  3 colour_map_first (2)
//   5 colour_map_length (2)  7 colour_map_entry_size  8 x_origin (2)
//  10 y_origin (2)  12 width (2)  14 height (2)  16 pixel_depth
//  17 image_descriptor (bit 5 set: the first stored row is the top row;
//     bit 4 set: each row is stored from its right-hand pixel)
// then the identification field, the colour map, and the pixel rows.
// The 2-byte fields are unsigned in the format and kept so: a width of
// 65535 is 65535, never -1.
#pragma pack(push, 1)
struct TargaHeader {
    uint8_t id_length;
    uint8_t colour_map_type;
    uint8_t image_type;
    uint16_t colour_map_first;
    uint16_t colour_map_length;
    uint8_t colour_map_entry_size;
    uint16_t x_origin;
    uint16_t y_origin;
    uint16_t width;
    uint16_t height;
    uint8_t pixel_depth;
    uint8_t image_descriptor;
};
#pragma pack(pop)
static_assert(sizeof(TargaHeader) == 18, "the in-memory header mirrors the 18 bytes of the file");

constexpr uint8_t TARGA_TOP_DOWN = 0x20;      // image_descriptor bit 5
constexpr uint8_t TARGA_RIGHT_TO_LEFT = 0x10; // image_descriptor bit 4
constexpr int TARGA_HEADER_BYTES = 18;

// A pixel as the reader serves it: a tag in bits 24..31 says how to read the rest.
//   SOURCE_GREY  bits 0..7: grey level (or an index not looked up)
//   SOURCE_WORD  bits 0..15: colour word, red 14..10, green 9..5, blue 4..0
//   SOURCE_RGB   blue 0..7, green 8..15, red 16..23
//   0            the whole value is 0: a pixel depth the reader cannot serve
using SourcePixel = uint32_t;
constexpr uint32_t SOURCE_GREY = 1;
constexpr uint32_t SOURCE_WORD = 2;
constexpr uint32_t SOURCE_RGB = 4;
constexpr uint32_t source_pixel_tag(SourcePixel p) { return p >> 24; }

// The 15-bit colour word of a served pixel (8-bit components lose their low
// three bits); a word passes through with its bit 15, a tag of 0 is black.
constexpr uint16_t source_colour_word(SourcePixel p)
{
    switch (source_pixel_tag(p)) {
    case SOURCE_WORD:
        return uint16_t(p);
    case SOURCE_RGB:
        return uint16_t(((p >> 19) & 31) * 0x400 + ((p >> 11) & 31) * 0x20 + ((p >> 3) & 31));
    case SOURCE_GREY: {
        const uint32_t g = (p & 0xFF) >> 3;
        return uint16_t(g * 0x400 + g * 0x20 + g);
    }
    default:
        return 0;
    }
}

constexpr int COLOUR_MAP_BYTES = 4096;        // the caller's colour-map buffer
constexpr int ROW_BUFFER_BYTES = 49600;       // two rows of 6,200 pixels at 4 bytes
using ColourMap = std::array<uint8_t, COLOUR_MAP_BYTES>;

struct PictureReader {
    int picture_handle;          // the picture, or the work file after an expansion; -1 when none
    int16_t picture_file_open;   // the header read opened a file that a close must release
    TargaHeader header;
    int16_t bytes_per_pixel;     // (pixel_depth + 7) / 8
    int16_t map_entry_bytes;     // (colour_map_entry_size + 7) / 8
    int32_t map_bytes;           // colour_map_length x map_entry_bytes
    ColourMap* colour_map;       // the caller's buffer
    int16_t map_lookup;          // 8-bit pixels are colour-map indices
    int16_t grey_alpha;          // 16-bit grey pixels: a grey byte, then an alpha byte
    int16_t map_replaced;        // the map was too big and the grey ramp stands in for it
    int16_t compressed;          // run-length packets; cleared once expanded
    int32_t pair_bytes;          // two stored rows: width x bytes_per_pixel x 2
    int32_t pair_pixels;         // width x 2
    int32_t first_row, last_row; // stored rows held in the row buffer (last = first + 1)
    int32_t max_x, max_y;        // width - 1, height - 1
    int32_t data_start;          // file offset of stored row 0
    int32_t file_row;            // stored row at which the file is positioned, -1 unknown
    uint32_t buffer_loads;       // counts every change of what the row buffer serves
    int32_t rows_missing;        // rows the file ends before (they keep what the buffer held)
};

extern PictureReader picture_reader;

// Opens `name` for reading and reads the 18 header bytes field by field into
// `header_out` (fields a short file does not reach stay 0). 0 when the type
// is one the program knows (1, 2, 3, 9, 10, 11, 32, 33) and the file holds
// the whole header, else -1; the file stays open either way when it could be
// opened (handle_out is -1 otherwise).
int16_t read_targa_header(const char* name, int& handle_out, TargaHeader& header_out);

// Whether a picture is chosen: the screens say so whenever the picture
// list's selection changes (and the batch run, whose picture is chosen by
// its command line). The reader opens nothing while none is.
void set_picture_chosen(bool chosen);

// Opens the picture file `name` (".TGA" added when it has no dot) for pixel
// access, its colour map going into `colour_map`.
//  0 ready; -1 no picture chosen (set_picture_chosen), the file cannot be
//  opened, ends inside its header, or its type is unknown; -2 the header
//  fails validation (also a width or height of 0, a picture wider than the
//  row buffer or a colour map beyond the buffer), or a run-length picture
//  cannot be expanded.
// Pixel depth 15 is read as 16; colour maps of 32-bit entries are held as
// 24-bit ones (the attribute byte dropped).
int16_t picture_open(const char* name, ColourMap& colour_map);

// Whether the header describes pixels at all: a width and a height.
constexpr bool targa_has_pixels(const TargaHeader& h) { return h.width != 0 && h.height != 0; }

// Rows of the open picture that its file ends before reaching completely
// (0 when it is whole). The reader serves them as it serves any row read
// past the end of the file.
int32_t picture_rows_missing();

// The pixel at column x, row y (row 0 at the bottom); black (a colour word
// of 0) outside the picture.
SourcePixel picture_pixel(int32_t x, int32_t y);

// The colour words of row y (row 0 at the bottom) when the row buffer holds
// that row, else nullptr; entry x is source_colour_word(picture_pixel(x, y))
// for x = 0 .. max_x. Nothing is read from the file.
const uint16_t* picture_held_words(int32_t y);

// Releases the picture (and with it the work file of an expansion). 0.
int16_t picture_close();

// The forward row pair read: the next two stored rows into the row buffer
// (decoded from the packet stream while `compressed` is set), 24-bit pixels
// widened to 4 bytes. The run-length expansion drives it.
void picture_read_next_pair();
// The row buffer as the last pair read left it.
const uint8_t* picture_row_buffer();
