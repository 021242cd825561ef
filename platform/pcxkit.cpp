// The PCX toolkit: ZSoft PCX version 5 files written from and shown on the
// screen of one of 22 display types, and the video BIOS palette save area.
//
// File layout (little-endian):
//   0   manufacturer 0Ah, version 5, encoding 1 (run-length), bits per pixel
//   4   window x1, y1, x2, y2 (inclusive)
//   12  horizontal and vertical resolution (the type's screen size)
//   16  48-byte palette: 16 colours of red, green, blue, 0..255
//   64  reserved 0, number of planes, bytes per plane line (even), palette info 1
//   128 scan lines from the top, each plane line run-length coded on its own:
//       a byte C0h + n (n 1..63) repeats the next byte n times; any other
//       byte below C0h stands for itself
//   256-colour files end with 0Ch and 768 bytes of red, green, blue (0..255).
//
// Pixels are read and written through the video BIOS dot services (the Super
// VGA boards' BIOS serves their own modes), except where the BIOS has no dot
// service (Hercules graphics) or where the layout is plain memory (VGA
// 320 x 200 x 256). Colours are the adapter's: the DAC, reached in the
// 16-colour modes through the attribute palette registers.
#include "platform/pcxkit.h"

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/render.h"
#include "platform/video.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <span>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int HEADER_SIZE = 128;
constexpr uint8_t MANUFACTURER = 0x0A;
constexpr uint8_t VERSION = 5;
constexpr uint8_t RLE_ENCODING = 1;
constexpr uint8_t PALETTE_MARKER = 0x0C;
constexpr int PALETTE_BLOCK = 768;
constexpr int MAX_RUN = 63;

enum class Access { bios_dot, hercules, vga256 };

struct DisplayType {
    int16_t width, height;
    uint8_t bits, planes;
    Access access;
};

constexpr std::array<DisplayType, PCX_DISPLAY_TYPES> TYPES = {{
    {320, 200, 2, 1, Access::bios_dot},    //  0 CGA 320x200, 4 colours
    {640, 200, 1, 1, Access::bios_dot},    //  1 CGA 640x200, 2 colours
    {320, 200, 1, 4, Access::bios_dot},    //  2 EGA 320x200, 16 colours
    {640, 200, 1, 4, Access::bios_dot},    //  3 EGA 640x200, 16 colours
    {640, 350, 1, 1, Access::bios_dot},    //  4 EGA 640x350, 2 colours
    {640, 350, 1, 4, Access::bios_dot},    //  5 EGA 640x350, 16 colours
    {640, 480, 1, 1, Access::bios_dot},    //  6 VGA 640x480, 2 colours
    {640, 480, 1, 4, Access::bios_dot},    //  7 VGA 640x480, 16 colours
    {320, 200, 8, 1, Access::vga256},      //  8 VGA 320x200, 256 colours
    {720, 348, 1, 1, Access::hercules},    //  9 Hercules 720x348, 2 colours
    {800, 600, 1, 4, Access::bios_dot},    // 10 Tseng 800x600, 16 colours
    {640, 350, 8, 1, Access::bios_dot},    // 11 Tseng 640x350, 256 colours
    {640, 480, 8, 1, Access::bios_dot},    // 12 Tseng 640x480, 256 colours
    {800, 600, 8, 1, Access::bios_dot},    // 13 Tseng 800x600, 256 colours
    {800, 600, 1, 4, Access::bios_dot},    // 14 Paradise 800x600, 16 colours
    {800, 600, 1, 1, Access::bios_dot},    // 15 Paradise 800x600, 2 colours
    {640, 400, 8, 1, Access::bios_dot},    // 16 Paradise 640x400, 256 colours
    {640, 480, 8, 1, Access::bios_dot},    // 17 Paradise 640x480, 256 colours
    {800, 600, 1, 4, Access::bios_dot},    // 18 Video7 800x600, 16 colours
    {640, 400, 8, 1, Access::bios_dot},    // 19 Video7 640x400, 256 colours
    {640, 480, 8, 1, Access::bios_dot},    // 20 Video7 640x480, 256 colours
    {800, 600, 8, 1, Access::bios_dot},    // 21 Video7 800x600, 256 colours
}};

bool is_256_colour(const DisplayType& t) { return t.bits == 8; }

struct Toolkit {
    int display_type = 0;
    uint8_t* save_area = nullptr;   // the program's work buffer, once installed in the video BIOS
};

Toolkit& kit()
{
    static Toolkit k;
    return k;
}


// ---------------------------------------------------------------------------
// Pixels
// ---------------------------------------------------------------------------

constexpr uint16_t HERCULES_SEGMENT = 0xB000;
constexpr uint16_t VGA_SEGMENT = 0xA000;

// Hercules graphics: four interleaved banks of 8 KB, 90 bytes a row, bit 7 leftmost.
uint16_t hercules_offset(int x, int y) { return uint16_t(0x2000 * (y % 4) + 90 * (y / 4) + x / 8); }

uint8_t read_pixel(const DisplayType& t, int x, int y, int page)
{
    switch (t.access) {
    case Access::hercules:
        return uint8_t((mem_read8(HERCULES_SEGMENT, hercules_offset(x, y)) >> (7 - x % 8)) & 1);
    case Access::vga256:
        return mem_read8(VGA_SEGMENT, uint16_t(320 * y + x));
    case Access::bios_dot:
        break;
    }
    Regs r;
    r.ah = 0x0D;
    r.bh = uint8_t(page);
    r.cx = uint16_t(x);
    r.dx = uint16_t(y);
    int86(0x10, r);
    return r.al;
}

void write_pixel(const DisplayType& t, int x, int y, int page, uint8_t colour)
{
    switch (t.access) {
    case Access::hercules: {
        const uint16_t offset = hercules_offset(x, y);
        const int bit = 7 - x % 8;
        uint8_t b = mem_read8(HERCULES_SEGMENT, offset);
        b = uint8_t((b & ~(1 << bit)) | ((colour & 1) << bit));
        mem_write8(HERCULES_SEGMENT, offset, b);
        return;
    }
    case Access::vga256:
        mem_write8(VGA_SEGMENT, uint16_t(320 * y + x), colour);
        return;
    case Access::bios_dot:
        break;
    }
    Regs r;
    r.ah = 0x0C;
    r.al = colour;
    r.bh = uint8_t(page);
    r.cx = uint16_t(x);
    r.dx = uint16_t(y);
    int86(0x10, r);
}

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

// What a palette register value looks like on the type's monitor, in 0..255
// components, and the register value that shows a colour best.
//
// The EGA monitor (350 and 480 lines) takes bits 2, 1, 0 as red, green, blue
// at 2/3 and bits 5, 4, 3 as the same at 1/3. The 200-line modes drive a CGA
// monitor: bits 2, 1, 0 red, green, blue, bit 4 intensity, and colour 6 brown.
constexpr uint8_t CGA_COLOURS[16][3] = {
    {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},   {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

bool cga_monitor(int type) { return TYPES[size_t(type)].height == 200; }

void register_colour(int type, uint8_t value, uint8_t* rgb)
{
    if (cga_monitor(type)) {
        const uint8_t* c = CGA_COLOURS[(value & 7) | ((value >> 1) & 8)];
        std::copy(c, c + 3, rgb);
        return;
    }
    rgb[0] = uint8_t(170 * ((value >> 2) & 1) + 85 * ((value >> 5) & 1));
    rgb[1] = uint8_t(170 * ((value >> 1) & 1) + 85 * ((value >> 4) & 1));
    rgb[2] = uint8_t(170 * (value & 1) + 85 * ((value >> 3) & 1));
}

uint8_t register_value(int type, const uint8_t* rgb)
{
    if (cga_monitor(type)) {
        int best = 0, best_distance = 1 << 30;
        for (int k = 0; k < 16; ++k) {
            int d = 0;
            for (int c = 0; c < 3; ++c) d += (rgb[c] - CGA_COLOURS[k][c]) * (rgb[c] - CGA_COLOURS[k][c]);
            if (d < best_distance) {
                best_distance = d;
                best = k;
            }
        }
        return uint8_t((best & 7) | ((best & 8) << 1));
    }
    uint8_t v = 0;
    const int shift[3] = {2, 1, 0};
    for (int c = 0; c < 3; ++c) {
        const int level = (rgb[c] + 42) / 85;   // 0..3
        v = uint8_t(v | ((level >> 1) << shift[c]) | ((level & 1) << (shift[c] + 3)));
    }
    return v;
}

// The 48-byte header palette: what the adapter shows for pixel values 0..15.
void header_palette(const DisplayType& t, uint8_t* palette)
{
    std::memset(palette, 0, 48);
    if (t.access == Access::hercules) {
        std::memset(palette + 3, 255, 3);
        return;
    }
    // What the VGA shows for each value: its attribute palette register
    // (which the BIOS also records in the save area) selects a DAC register.
    for (int k = 0; k < 16; ++k) {
        const std::array<uint8_t, 3> rgb = vga_colour_of_pixel(uint8_t(k));
        std::copy(rgb.begin(), rgb.end(), palette + 3 * k);
    }
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

struct Writer {
    int handle = -1;
    bool short_write = false;
    std::vector<uint8_t> out;

    void flush()
    {
        if (!short_write && !out.empty() && dos_write(handle, out.data(), unsigned(out.size())) != int(out.size()))
            short_write = true;
        out.clear();
    }
    void put(const uint8_t* data, size_t count)
    {
        out.insert(out.end(), data, data + count);
        if (out.size() >= 16384) flush();
    }
    void put_byte(uint8_t b) { put(&b, 1); }
};

void put_word(uint8_t* at, int value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

int get_word(const uint8_t* at) { return at[0] | (at[1] << 8); }

// Run-length codes one plane line. A byte of the line takes two bytes of
// code at most: the line is coded into `coded` and put in one step.
void encode_line(const uint8_t* line, int count, Writer& w, std::vector<uint8_t>& coded)
{
    coded.resize(size_t(2 * count));
    uint8_t* out = coded.data();
    for (int i = 0; i < count;) {
        const uint8_t b = line[i];
        const int longest = std::min(count - i, int(MAX_RUN));
        int run = 1;
        while (run < longest && line[i + run] == b) ++run;
        if (run > 1 || b >= 0xC0) *out++ = uint8_t(0xC0 | run);
        *out++ = b;
        i += run;
    }
    w.put(coded.data(), size_t(out - coded.data()));
}

int bytes_per_line(int width, int bits)
{
    int n = (width * bits - 1) / 8 + 1;
    return n + (n & 1);
}

// A file's bytes, read whole: a copy of a file read through DOS, or an
// installed file mapped from the host. The start-up pictures are installed
// files, read twice (their palette, then their picture): mapped, their bytes
// come from the host's file cache, where a copy would be fresh memory to
// fault in page by page each time.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes()
    {
        if (mapping_) munmap(mapping_, bytes_.size());
    }
    std::vector<uint8_t>& copy() { return copy_; }
    void use_copy() { bytes_ = copy_; }
    bool map(int fd, size_t size)
    {
        if (size == 0) return true;
        void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) return false;
        mapping_ = p;
        bytes_ = {static_cast<const uint8_t*>(p), size};
        return true;
    }
    std::span<const uint8_t> bytes() const { return bytes_; }

private:
    std::vector<uint8_t> copy_;
    void* mapping_ = nullptr;
    std::span<const uint8_t> bytes_;
};

// A bare file name that is not in the current directory is looked for where
// the program is installed (dos_installed_host_path). That is where the
// start-up pictures live.
bool read_installed_file(const char* file_name, FileBytes& file)
{
    const std::string path = dos_installed_host_path(file_name);
    if (path.empty()) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && file.map(fd, size_t(st.st_size));
    ::close(fd);
    return ok;
}

// The whole file; false with `error` set when it cannot be read.
bool read_file(const char* file_name, FileBytes& file, int& error)
{
    const int handle = dos_open(file_name, DOS_READ);
    if (handle < 0) {
        if (read_installed_file(file_name, file)) return true;
        error = PCX_ERR_OPEN;
        return false;
    }
    const long size = dos_seek(handle, 0, DOS_SEEK_END);
    if (size < 0 || dos_seek(handle, 0, DOS_SEEK_SET) != 0) {
        dos_close(handle);
        error = PCX_ERR_READ;
        return false;
    }
    std::vector<uint8_t>& data = file.copy();
    data.resize(size_t(size));
    const int got = size > 0 ? dos_read(handle, data.data(), unsigned(size)) : 0;
    dos_close(handle);
    if (got != int(size)) {
        error = PCX_ERR_READ;
        return false;
    }
    file.use_copy();
    return true;
}

// A PCX header this toolkit can show for display type `t`.
struct Picture {
    int x1, y1, x2, y2;
    int bits, planes, line_bytes;
};

bool parse_header(std::span<const uint8_t> data, const DisplayType& t, Picture& p)
{
    if (data.size() < size_t(HEADER_SIZE) || data[0] != MANUFACTURER || data[2] != RLE_ENCODING) return false;
    p.bits = data[3];
    p.x1 = get_word(&data[4]);
    p.y1 = get_word(&data[6]);
    p.x2 = get_word(&data[8]);
    p.y2 = get_word(&data[10]);
    p.planes = data[65];
    p.line_bytes = get_word(&data[66]);
    if (p.x2 < p.x1 || p.y2 < p.y1) return false;
    if (p.bits != t.bits || p.planes != t.planes) return false;
    return p.line_bytes >= ((p.x2 - p.x1 + 1) * p.bits + 7) / 8;
}

bool has_palette_block(std::span<const uint8_t> data)
{
    return data.size() >= size_t(HEADER_SIZE + 1 + PALETTE_BLOCK) && data[1] == VERSION &&
           data[data.size() - PALETTE_BLOCK - 1] == PALETTE_MARKER;
}

bool valid_type(int type) { return type >= 0 && type < PCX_DISPLAY_TYPES; }

void reset_toolkit(const MachineConfig&) { kit() = Toolkit{}; }

// After the video BIOS, which forgets its palette save area at every boot.
PAVO_DEVICE(60, "pcx toolkit", reset_toolkit);

}  // namespace

int pcx_init(uint8_t* work_buffer)
{
    // The BIOS fills the area with the registers as they are and keeps it up to date.
    kit().save_area = work_buffer;
    video_set_palette_save_area(work_buffer);
    return PCX_OK;
}

int pcx_shutdown()
{
    kit().save_area = nullptr;
    video_set_palette_save_area(nullptr);
    return PCX_OK;
}

const uint8_t* pcx_palette_save_area() { return kit().save_area; }

int pcx_set_display_type(int type)
{
    if (!valid_type(type)) return PCX_ERR_TYPE;
    kit().display_type = type;
    return PCX_OK;
}

int pcx_get_display_type() { return kit().display_type; }

int pcx_write_screen_file(const char* file_name, int x1, int y1, int x2, int y2, int page)
{
    const DisplayType& t = TYPES[size_t(kit().display_type)];
    if (x1 < 0 || y1 < 0 || x2 < x1 || y2 < y1 || x2 >= t.width || y2 >= t.height) return PCX_ERR_FORMAT;

    Writer w;
    w.handle = dos_create(file_name);
    if (w.handle < 0) return PCX_ERR_OPEN;

    const int width = x2 - x1 + 1;
    const int line_bytes = bytes_per_line(width, t.bits);
    std::array<uint8_t, HEADER_SIZE> header{};
    header[0] = MANUFACTURER;
    header[1] = VERSION;
    header[2] = RLE_ENCODING;
    header[3] = t.bits;
    put_word(&header[4], x1);
    put_word(&header[6], y1);
    put_word(&header[8], x2);
    put_word(&header[10], y2);
    put_word(&header[12], t.width);
    put_word(&header[14], t.height);
    if (!is_256_colour(t)) header_palette(t, &header[16]);
    header[65] = t.planes;
    put_word(&header[66], line_bytes);
    put_word(&header[68], 1);   // palette information: colour
    w.put(header.data(), header.size());

    std::vector<uint8_t> pixels(static_cast<size_t>(width));
    std::vector<uint8_t> line(static_cast<size_t>(line_bytes)), coded;
    for (int y = y1; y <= y2; ++y) {
        if (t.access == Access::bios_dot && page == 0)
            bios_read_dot_row(uint16_t(x1), uint16_t(y), width, pixels.data());   // the row's dots in one step
        else
            for (int x = 0; x < width; ++x) pixels[size_t(x)] = read_pixel(t, x1 + x, y, page);
        for (int plane = 0; plane < t.planes; ++plane) {
            std::fill(line.begin(), line.end(), 0);
            if (t.bits == 8) {
                std::copy(pixels.begin(), pixels.end(), line.begin());
            } else {
                // Packed pixels, leftmost in the high bits; planes take one bit of each pixel.
                const int per_byte = 8 / t.bits;
                for (int x = 0; x < width; ++x) {
                    const int value = t.planes > 1 ? (pixels[size_t(x)] >> plane) & 1 : pixels[size_t(x)] & ((1 << t.bits) - 1);
                    const int shift = 8 - t.bits * (x % per_byte + 1);
                    line[size_t(x / per_byte)] = uint8_t(line[size_t(x / per_byte)] | (value << shift));
                }
            }
            encode_line(line.data(), line_bytes, w, coded);
        }
    }
    if (is_256_colour(t)) {
        std::array<uint8_t, PALETTE_BLOCK> block;
        for (int i = 0; i < 256; ++i) {
            const std::array<uint8_t, 3> entry = vga_dac_entry(i);
            for (int c = 0; c < 3; ++c) block[size_t(3 * i + c)] = uint8_t((entry[size_t(c)] & 0x3F) * 4);
        }
        w.put_byte(PALETTE_MARKER);
        w.put(block.data(), block.size());
    }
    w.flush();
    const bool closed = dos_close(w.handle) == 0;
    return w.short_write ? PCX_ERR_WRITE : closed ? PCX_OK : PCX_ERR_WRITE;
}

int pcx_write_file_palette(int type, const char* file_name, const uint8_t* palette)
{
    if (!valid_type(type)) return PCX_ERR_TYPE;
    const DisplayType& t = TYPES[size_t(type)];
    const int handle = dos_open(file_name, DOS_READ_WRITE);
    if (handle < 0) return PCX_ERR_OPEN;

    int result = PCX_OK;
    uint8_t head[4];
    if (dos_read(handle, head, 4) != 4 || head[0] != MANUFACTURER) {
        result = PCX_ERR_FORMAT;
    } else if (is_256_colour(t)) {
        // Replace the block after the marker, or add one.
        std::array<uint8_t, PALETTE_BLOCK + 1> block;
        const long size = dos_seek(handle, 0, DOS_SEEK_END);
        uint8_t marker = 0;
        if (size >= HEADER_SIZE + PALETTE_BLOCK + 1 && dos_seek(handle, size - PALETTE_BLOCK - 1, DOS_SEEK_SET) >= 0 &&
            dos_read(handle, &marker, 1) == 1 && marker == PALETTE_MARKER)
            dos_seek(handle, size - PALETTE_BLOCK - 1, DOS_SEEK_SET);
        else
            dos_seek(handle, 0, DOS_SEEK_END);
        block[0] = PALETTE_MARKER;
        for (int i = 0; i < PALETTE_BLOCK; ++i) block[size_t(i + 1)] = uint8_t((palette[i] & 0x3F) * 4);
        if (dos_write(handle, block.data(), unsigned(block.size())) != int(block.size())) result = PCX_ERR_WRITE;
    } else {
        std::array<uint8_t, 48> colours;
        for (int k = 0; k < 16; ++k) register_colour(type, palette[k], &colours[size_t(3 * k)]);
        if (dos_seek(handle, 16, DOS_SEEK_SET) != 16 || dos_write(handle, colours.data(), 48) != 48) result = PCX_ERR_WRITE;
    }
    if (dos_close(handle) != 0 && result == PCX_OK) result = PCX_ERR_WRITE;
    return result;
}

int pcx_read_file_palette(int type, const char* file_name, uint8_t* palette)
{
    if (!valid_type(type)) return PCX_ERR_TYPE;
    const DisplayType& t = TYPES[size_t(type)];
    FileBytes file;
    int error = PCX_OK;
    if (!read_file(file_name, file, error)) return error;
    const std::span<const uint8_t> data = file.bytes();
    Picture p;
    if (!parse_header(data, t, p)) return PCX_ERR_FORMAT;
    if (is_256_colour(t)) {
        if (!has_palette_block(data)) return PCX_ERR_FORMAT;
        const uint8_t* block = &data[data.size() - PALETTE_BLOCK];
        for (int i = 0; i < PALETTE_BLOCK; ++i) palette[i] = uint8_t(block[i] >> 2);
    } else {
        for (int k = 0; k < 16; ++k) palette[k] = register_value(type, &data[size_t(16 + 3 * k)]);
        palette[16] = 0;
    }
    return PCX_OK;
}

int pcx_set_palette(int type, const uint8_t* palette)
{
    if (!valid_type(type)) return PCX_ERR_TYPE;
    const DisplayType& t = TYPES[size_t(type)];
    if (is_256_colour(t))
        bios_set_dac_block(0, 256, palette);
    else if (t.access != Access::hercules)
        bios_set_all_palette_registers(palette);
    return PCX_OK;
}

int pcx_display_file(const char* file_name, int page, int x, int y)
{
    const DisplayType& t = TYPES[size_t(kit().display_type)];
    FileBytes file;
    int error = PCX_OK;
    if (!read_file(file_name, file, error)) return error;
    const std::span<const uint8_t> data = file.bytes();
    Picture p;
    if (!parse_header(data, t, p)) return PCX_ERR_FORMAT;

    const int width = p.x2 - p.x1 + 1;
    const int height = p.y2 - p.y1 + 1;
    const size_t scan_bytes = size_t(p.line_bytes) * size_t(p.planes);
    std::vector<uint8_t> scan(scan_bytes);
    std::vector<uint8_t> row_values(static_cast<size_t>(width));   // a scan line of fewer than 8 bits a pixel, as values
    size_t at = HEADER_SIZE;
    const size_t end = has_palette_block(data) && is_256_colour(t) ? data.size() - PALETTE_BLOCK - 1 : data.size();
    // The columns that land on the screen.
    const int first_col = int(std::clamp(-int64_t(x), int64_t(0), int64_t(width)));
    const int end_col = int(std::clamp(int64_t(t.width) - x, int64_t(0), int64_t(width)));
    for (int row = 0; row < height; ++row) {
        // Runs may cross plane lines (some writers do that); they are decoded as one stream.
        for (size_t filled = 0; filled < scan_bytes;) {
            if (at >= end) return PCX_ERR_READ;
            uint8_t b = data[at++];
            if (b < 0xC0) {
                scan[filled++] = b;
                continue;
            }
            size_t run = b & 0x3F;
            if (at >= end) return PCX_ERR_READ;
            b = data[at++];
            run = std::min(run, scan_bytes - filled);
            std::fill_n(scan.begin() + std::ptrdiff_t(filled), run, b);
            filled += run;
        }
        const int sy = y + row;
        if (sy < 0 || sy >= t.height || first_col >= end_col) continue;
        const uint8_t* values = scan.data() + first_col;     // 8 bits a pixel: the scan line as it is
        if (p.bits != 8) {
            for (int col = first_col; col < end_col; ++col) {
                uint8_t value;
                if (p.planes > 1) {
                    value = 0;
                    for (int plane = 0; plane < p.planes; ++plane)
                        value = uint8_t(value | (((scan[size_t(plane * p.line_bytes + col / 8)] >> (7 - col % 8)) & 1) << plane));
                } else {
                    const int per_byte = 8 / p.bits;
                    const int shift = 8 - p.bits * (col % per_byte + 1);
                    value = uint8_t((scan[size_t(col / per_byte)] >> shift) & ((1 << p.bits) - 1));
                }
                row_values[size_t(col)] = value;
            }
            values = row_values.data() + first_col;
        }
        if (t.access == Access::vga256) {
            // A byte a pixel, side by side in one segment: the row is one string move.
            mem_write_block(VGA_SEGMENT, uint16_t(320 * sy + x + first_col), values, size_t(end_col - first_col));
            continue;
        }
        for (int col = first_col; col < end_col; ++col) write_pixel(t, x + col, sy, page, values[col - first_col]);
    }
    return PCX_OK;
}
