// The entry points of the fuzzers, shared with the corpus replay test
// (tests/e2e/reliability_corpus_test.cpp): every input goes through the
// same code whether libFuzzer made it or the corpus keeps it.
//
// Each entry boots a fresh machine whose drive C: is a private temporary
// directory, feeds the input to one reader or writer through the program's
// own calls, and checks what must hold for any input. It returns "" when all
// is well and a description of the fault otherwise; memory errors and
// undefined behaviour are the sanitizers' to catch.
#pragma once

#include "input/picture_name.h"
#include "board/board_library.h"
#include "board/board_loader.h"
#include "board/card_check.h"
#include "convert/converter.h"
#include "core/parameter_file.h"
#include "core/settings.h"
#include "core/services.h"
#include "core/startup.h"
#include "core/state_reset.h"
#include "core/switches.h"
#include "display/display_modes.h"
#include "input/packets.h"
#include "input/picture_loader.h"
#include "input/picture_reader.h"
#include "output/gif_writer.h"
#include "output/pcx_output.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/machine.h"
#include "platform/photo.h"
#include "platform/pcxkit.h"
#include "platform/script.h"
#include "platform/vision16.h"
#include "platform/vision16_picture.h"
#include "platform/winlib.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#ifdef PAVO_FUZZ_GIFLIB
#include <gif_lib.h>
#endif

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// What one input may cost, so that a single input cannot take minutes: the
// room on drive C: (a run-length picture that would expand beyond it stops
// with the disk-full path), the words handed to the switch parser (as many
// as the type-ahead answers of type_ahead_no cover), and the pixels a walk
// over a picture reads.
constexpr int64_t DISK_ROOM = 64 << 10;
constexpr size_t MAX_SWITCH_WORDS = 15;
constexpr size_t FULL_WALK_PIXELS = 4096;
// The reader-level targets' room: a work file of 16 KB reaches every path
// of the expansion (rows, the disk-full message) at a quarter of the writes.
constexpr int64_t READER_DISK_ROOM = 16 << 10;

// ---------------------------------------------------------------------------
// The machine and its drive C:
// ---------------------------------------------------------------------------

struct WorkDirectory {
    std::filesystem::path path;
    WorkDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pavo-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("pavo fuzz: mkdtemp");
            std::abort();
        }
        path = pattern;
    }
    ~WorkDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

inline const std::filesystem::path& work_directory()
{
    static WorkDirectory directory;
    return directory.path;
}

// Everything the program printed since the last boot.
inline std::string& printed()
{
    static std::string text;
    return text;
}

inline void capture_stdout(const char* text, size_t length) { printed().append(text, length); }

// A fresh machine on an empty drive C: (the work directory), headless, on
// the virtual clock, with the program's records at their start-up state.
inline void boot(bool board_present = true)
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(work_directory(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    MachineConfig config;
    config.start_directory = work_directory().string();
    config.display = "none";
    config.board_present = board_present;
    machine_boot(config);
    reset_program_state();
    dos_set_disk_free(2, DISK_ROOM);
    printed().clear();
    dos_set_stdout_hook(capture_stdout);
}

inline void put_file(const char* name, const uint8_t* data, size_t size)
{
    std::ofstream out(work_directory() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

inline Bytes get_file(const std::string& name)
{
    std::ifstream in(work_directory() / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool file_exists(const char* name) { return std::filesystem::exists(work_directory() / name); }

// Runs `step`; a path of the program that ends the run (exit_program, a
// "quitting" message) is a normal outcome. True when the step returned.
template <typename Step>
bool survives_exit(Step step)
{
    try {
        step();
        return true;
    } catch (const DosExit&) {
        return false;
    }
}

inline std::string describe(const char* format, long a = 0, long b = 0, long c = 0, long d = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// ---------------------------------------------------------------------------
// TARGA pictures through picture_open / picture_pixel, and through the loader
// ---------------------------------------------------------------------------

// The tags a pixel of each depth may carry: black outside the picture, a
// looked-up colour for mapped 8-bit pixels, the grey byte of a 16-bit grey
// picture. `depth` is the reader's (15 is read as 16).
inline bool tag_fits_depth(SourcePixel p, int depth, int image_type)
{
    uint32_t tag = source_pixel_tag(p);
    if (p == (SOURCE_WORD << 24)) return true;
    switch (depth) {
    case 8: return tag == SOURCE_GREY || tag == SOURCE_WORD || tag == SOURCE_RGB;
    case 16:
        if (image_type == 3 || image_type == 11) return tag == SOURCE_GREY && (p & 0x00FFFF00u) == 0;
        return tag == SOURCE_WORD && (p & 0x00FF0000u) == 0;
    case 24:
    case 32: return tag == SOURCE_RGB;
    default: return p == 0;
    }
}

// The positions a walk visits: every pixel of a small picture; of a large
// one the corners, edges and middle rows, forward, then backward, then
// forward again, and the first rows again at the end.
inline std::vector<std::pair<int32_t, int32_t>> walk_positions(int32_t width, int32_t height)
{
    std::vector<std::pair<int32_t, int32_t>> at;
    if (int64_t(width) * height <= int64_t(FULL_WALK_PIXELS)) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) at.push_back({x, y});
        for (int32_t y = height - 1; y >= 0; --y) at.push_back({width - 1, y});
    } else {
        const int32_t rows[] = {0, 1, 2, 3, height / 2, height / 2 + 1, height - 2, height - 1,
                                height / 3, 5, 4, 1, 0, height - 1, 0, height / 2};
        const int32_t columns[] = {0, 1, width / 2, width - 2, width - 1};
        for (int32_t y : rows)
            for (int32_t x : columns)
                if (x >= 0 && y >= 0 && x < width && y < height) at.push_back({x, y});
    }
    at.push_back({0, height});
    at.push_back({width, 0});
    at.push_back({width + 7, height + 9});
    at.push_back({0, 0});
    return at;
}

// Whether every stored row is in the file: only then must a pixel read twice
// read the same (a short file leaves older bytes in the row buffer).
inline bool rows_complete(const TargaHeader& h, size_t file_size)
{
    if (h.image_type > 8) return true;   // the work file always holds every row
    // The map's bytes are passed over whether or not the header says a map is there.
    const int64_t map = int64_t(h.colour_map_length) * ((h.colour_map_entry_size + 7) / 8);
    const int64_t rows = int64_t(h.width) * ((h.pixel_depth + 7) / 8) * h.height;
    return int64_t(file_size) >= 18 + h.id_length + map + rows;
}

// The colour word a served pixel stands for, as the conversion engine takes it.
inline uint16_t colour_word_of(SourcePixel p)
{
    auto word = [](uint32_t r, uint32_t g, uint32_t b) { return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3); };
    switch (source_pixel_tag(p)) {
    case SOURCE_GREY: return word(p & 0xFF, p & 0xFF, p & 0xFF);
    case SOURCE_WORD: return uint16_t(p & 0x7FFF);
    case SOURCE_RGB: return word((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    default: return 0;
    }
}

// A second reading of the same file by a TARGA decoder the picture reader
// does not share (the board's video source, platform/vision16_picture.cpp),
// for the pictures both must read alike: complete files of the true-colour
// and grey types at the depths the reader serves, and colour-mapped ones
// whose map fits the buffer with 15-, 16- or 24-bit entries. Rows top first.
inline std::optional<Vision16Picture> second_reading(const uint8_t* data, size_t size)
{
    if (size < 18) return std::nullopt;
    const uint8_t type = data[2], depth = data[16], map_bits = data[7];
    const int map_bytes = (data[5] | data[6] << 8) * ((map_bits + 7) / 8);
    // A map the header says is absent: the reader passes over its bytes, the
    // video source does not look at them.
    if (data[1] == 0 && map_bytes != 0) return std::nullopt;
    const bool mapped = type == 1 || type == 9;
    const bool true_colour = (type == 2 || type == 10) && (depth == 16 || depth == 24 || depth == 32);
    const bool grey = (type == 3 || type == 11) && depth == 8;
    const bool map_alike = !mapped || (depth == 8 && map_bytes <= 768 && (map_bits == 15 || map_bits == 16 || map_bits == 24));
    if (!(mapped || true_colour || grey) || !map_alike) return std::nullopt;
    Vision16Picture picture;
    std::string error;
    if (!vision16_decode_targa(data, size, picture, error)) return std::nullopt;
    return picture;
}

inline std::string walk_open_picture(size_t file_size, const std::optional<Vision16Picture>& reference)
{
    const PictureReader& r = picture_reader;
    const TargaHeader h = r.header;
    const int depth = h.pixel_depth;
    const bool check_repeat = rows_complete(h, file_size);
    std::map<std::pair<int32_t, int32_t>, SourcePixel> seen;
    for (auto [x, y] : walk_positions(h.width, h.height)) {
        SourcePixel p = picture_pixel(x, y);
        if (x >= int32_t(h.width) || y >= int32_t(h.height)) {
            if (p != (SOURCE_WORD << 24)) return describe("pixel (%ld, %ld) outside the picture is %lx, not black", x, y, long(p));
            continue;
        }
        if (!tag_fits_depth(p, depth, h.image_type)) return describe("pixel (%ld, %ld) of a %ld-bit picture is %lx", x, y, depth, long(p));
        auto [known, fresh] = seen.emplace(std::make_pair(x, y), p);
        if (!fresh && check_repeat && known->second != p)
            return describe("pixel (%ld, %ld) read %lx first and %lx later", x, y, long(known->second), long(p));
        if (reference && reference->width == int(h.width) && reference->height == int(h.height)) {
            const uint16_t other = reference->pixels[size_t(h.height - 1 - y) * h.width + size_t(x)];
            if (colour_word_of(p) != other)
                return describe("pixel (%ld, %ld) is colour %lx; another TARGA decoder reads %lx", x, y,
                                colour_word_of(p), other);
        }
    }
    return "";
}

// The input is the picture file. Its last byte also says how it is opened:
// bit 0 through load_picture (header inspection first) rather than
// picture_open, bits 1 and 4 both with a card present (rarely: clearing the
// board and the preview copy are slow, and the board path is the board
// picture fuzzer's), bit 2 answering Y to the preview question, bit 3 with
// little far memory left for the packet buffer.
inline std::string targa(const uint8_t* data, size_t size)
{
    boot();
    const uint8_t how = size > 18 ? data[size - 1] : 0;
    const bool card = (how & 0x12) == 0x12;
    put_file("FUZZ.TGA", data, size);
    set_picture_name("FUZZ.TGA");
    set_picture_chosen(true);
    if (how & 8) far_heap_set_free(300);
    const std::optional<Vision16Picture> reference = second_reading(data, size);
    std::string problem;
    bool returned = survives_exit([&] {
        int16_t status;
        if (how & 1) {
            run_state.card_present = card ? TRUE_FLAG : 0;
            run_state.batch_mode = card ? 0 : TRUE_FLAG;
            if (how & 4) win_key_push('y');
            status = load_picture("FUZZ.TGA");
        } else {
            // The file reader is the source when the board is not.
            run_state.card_present = 0;
            run_state.board_active = 0;
            status = picture_open(picture_name(), colour_map_buffer);
        }
        if (status != 0 && status != -1 && status != -2 && status != -3)
            problem = describe("opening returned %ld", status);
        if (status == 0 && !run_state.board_active && problem.empty()) problem = walk_open_picture(size, reference);
        picture_close();
    });
    if (!returned) return "opening a picture ended the program";
    if (problem.empty() && file_exists("pavo.bak")) problem = "pavo.bak is left after the picture was closed";
    return problem;
}

// ---------------------------------------------------------------------------
// The TARGA reader alone: bytes in, header and rows out
// ---------------------------------------------------------------------------

// One machine for many inputs of a reader-level target: the reader and the
// packet decoder need the emulated DOS for their file, not a fresh PC, so
// the boot (clearing display memory, the devices) is paid once in 64
// inputs. The fresh one now and then keeps what the machine counts across
// inputs (keys read after the end of input, which a disk-full message
// waits for) below the limits at which it stops a run.
inline void boot_now_and_then()
{
    static int inputs = 0;
    if (inputs++ % 64 == 0) boot(false);
    dos_set_disk_free(2, READER_DISK_ROOM);
    far_heap_set_free(-1);
    printed().clear();
}

// The input is the picture file, opened with picture_open (run-length
// pictures are expanded into the work file) and walked as the whole-program
// target walks it, with the second decoder's reading as the reference.
inline std::string targa_reader(const uint8_t* data, size_t size)
{
    boot_now_and_then();
    put_file("FUZZ.TGA", data, size);
    set_picture_name("FUZZ.TGA");
    set_picture_chosen(true);
    run_state.card_present = 0;
    run_state.board_active = 0;
    // The second decoder makes every pixel of the picture: for the large
    // pictures the walk only samples, it would cost more than the reading.
    const uint32_t pixels = size >= 16 ? uint32_t(data[12] | data[13] << 8) * uint32_t(data[14] | data[15] << 8) : 0;
    const std::optional<Vision16Picture> reference =
        pixels <= 64u * 1024u ? second_reading(data, size) : std::nullopt;
    std::string problem;
    const bool returned = survives_exit([&] {
        const int16_t status = picture_open(picture_name(), colour_map_buffer);
        if (status != 0 && status != -1 && status != -2) problem = describe("picture_open returned %ld", status);
        if (status == 0 && problem.empty()) problem = walk_open_picture(size, reference);
        picture_close();
    });
    if (!returned) return "opening a picture ended the program";
    return problem;
}

// The pixels a run-length stream stands for, decoded by the format's rule
// alone (a header byte, bit 7 a run of one pixel, bits 0..6 the count less
// one, else that many pixels), as far as the bytes go.
inline Bytes expand_packets(const uint8_t* in, size_t size, size_t pixel_bytes, size_t pixels)
{
    Bytes out;
    size_t at = 0;
    while (out.size() < pixels * pixel_bytes && at < size) {
        const uint8_t header = in[at++];
        const size_t count = (header & 0x7F) + 1u;
        if (header & 0x80) {
            if (at + pixel_bytes > size) break;
            for (size_t i = 0; i < count; ++i) out.insert(out.end(), in + at, in + at + pixel_bytes);
            at += pixel_bytes;
        } else {
            const size_t whole = std::min(count, (size - at) / pixel_bytes);
            out.insert(out.end(), in + at, in + at + whole * pixel_bytes);
            at += whole * pixel_bytes;
            if (whole < count) break;
        }
    }
    out.resize(std::min(out.size(), pixels * pixel_bytes));
    return out;
}

// The input is a packet stream after two bytes: byte 0 bits 0..1 the pixel
// size less one, bit 2 a destination one pixel short of each row (the
// decoder must drop what does not fit, never write past it), bits 3..7 with
// byte 1 the row width. Rows are decoded until the stream runs out or 64 K
// pixels are out; every pixel made of bytes the file held must be the
// format's.
inline std::string targa_packets(const uint8_t* data, size_t size)
{
    if (size < 2) return "";
    boot_now_and_then();
    const size_t pixel_bytes = (data[0] & 3u) + 1u;
    const bool short_destination = data[0] & 4;
    const size_t width = 1u + (size_t(data[0] >> 3) << 8 | data[1]) % 2048u;
    put_file("FUZZ.PKT", data + 2, size - 2);
    const int handle = dos_open("FUZZ.PKT", DOS_READ);
    if (handle < 0) return "the packet file cannot be opened";
    if (packets_begin(handle, int16_t(pixel_bytes)) != 0) {
        dos_close(handle);
        return "packets_begin refused a pixel size of 1 to 4 bytes";
    }
    const size_t rows = std::max<size_t>(1, std::min<size_t>(65536 / width, (size - 2) + 1));
    const Bytes expected = expand_packets(data + 2, size - 2, pixel_bytes, rows * width);
    std::string problem;
    for (size_t row = 0; row < rows && problem.empty(); ++row) {
        // Exactly the bytes the row may take: the sanitizer sees any write past them.
        Bytes destination((width - (short_destination ? 1 : 0)) * pixel_bytes);
        packets_decode(destination, int32_t(width));
        if (packet_input.pixels_out != int64_t((row + 1) * width))
            problem = describe("%ld pixels counted after %ld rows of %ld", long(packet_input.pixels_out), long(row + 1), long(width));
        const int64_t stale = packet_input.first_stale_pixel;
        for (size_t x = 0; x < destination.size() / pixel_bytes && problem.empty(); ++x) {
            const size_t pixel = row * width + x;
            if (stale >= 0 && int64_t(pixel) >= stale) break;
            if ((pixel + 1) * pixel_bytes > expected.size())
                problem = describe("pixel %ld counts as read from the file, which holds only %ld pixels", long(pixel),
                                   long(expected.size() / pixel_bytes));
            else if (std::memcmp(&destination[x * pixel_bytes], &expected[pixel * pixel_bytes], pixel_bytes) != 0)
                problem = describe("pixel %ld (row %ld) differs from the format's reading", long(pixel), long(row));
        }
        if (stale >= 0) break;
    }
    packets_end();
    dos_close(handle);
    return problem;
}

// ---------------------------------------------------------------------------
// Board pictures straight into the frame buffer
// ---------------------------------------------------------------------------

// A board picture writes its own lines and the one after its last, which a
// packet running past the last line reaches: a top-down picture of height h
// lines 490 - h to 490, a bottom-up one lines 488 down to 488 - h. Every
// other line keeps what it held (the frame is all 0 after a boot).
inline std::string stray_board_lines(const uint8_t* header)
{
    const int height = header[14] | header[15] << 8;
    const bool top_down = header[17] & 0x20;
    for (int line = 0; line < VISION16_LINES; ++line) {
        const bool own = top_down ? line >= 490 - height && line <= 490 : line <= 488 && line >= 488 - height;
        if (own) continue;
        for (int x = 0; x < VISION16_COLUMNS; ++x)
            if (vision16_pixel(line, x) != 0) return describe("line %ld was written (column %ld)", line, x);
    }
    return "";
}

// The input is the .PIX file; its last byte's bit 0 loads it through
// load_picture with a card present (which takes the board path when the
// picture fits the frame) instead of board_load_picture.
inline std::string board_picture(const uint8_t* data, size_t size)
{
    boot();
    const uint8_t how = size > 18 ? data[size - 1] : 0;
    put_file("FUZZ.PIX", data, size);
    const std::optional<Vision16Picture> reference = second_reading(data, size);
    std::string problem;
    bool returned = survives_exit([&] {
        int16_t status;
        if (how & 1) {
            run_state.card_present = TRUE_FLAG;
            run_state.batch_mode = TRUE_FLAG;
            set_picture_chosen(true);
            status = load_picture("FUZZ.PIX");
            if (!run_state.board_active) picture_close();
        } else {
            status = board_load_picture("FUZZ");
            if (status == 0 && size >= 18) problem = stray_board_lines(data);
        }
        if (status > 0 || status < -3) problem = describe("loading returned %ld", status);
    });
    if (!returned) return "loading a board picture ended the program";
    return problem;
}

// ---------------------------------------------------------------------------
// Switch words and the parameter file
// ---------------------------------------------------------------------------

inline std::string settings_in_range()
{
    const Settings& s = settings;
    auto in = [](int v, int low, int high) { return v >= low && v <= high; };
    if (!in(int(s.display_mode), 0, 10)) return describe("display_mode %ld", int(s.display_mode));
    if (!in(s.zoom_mode, 0, 2)) return describe("zoom_mode %ld", s.zoom_mode);
    if (!in(s.pattern, 0, 1)) return describe("pattern %ld", s.pattern);
    if (!in(s.bright_adjustment, -20, 20)) return describe("bright_adjustment %ld", s.bright_adjustment);
    if (s.bright_column != s.bright_adjustment / 2 + 13) return describe("bright_column %ld", s.bright_column);
    if (!in(s.diffusion_adjustment, 0, 10)) return describe("diffusion_adjustment %ld", s.diffusion_adjustment);
    if (!in(int(s.color_option), 0, 5)) return describe("color_option %ld", int(s.color_option));
    if (!in(int(s.expanded_vga), 0, 2)) return describe("expanded_vga %ld", int(s.expanded_vga));
    if (!in(int(s.output_type), 0, 2)) return describe("output_type %ld", int(s.output_type));
    if (!memchr(s.target_path, 0, sizeof s.target_path)) return "target_path is not terminated";
    if (!memchr(s.picture_path, 0, sizeof s.picture_path)) return "picture_path is not terminated";
    return "";
}

// Splits the input into words at NUL and line feed bytes (a command line
// cannot hold a NUL; the shell splits at blanks, which stay in the words).
inline std::vector<std::string> words_of(const uint8_t* data, size_t size, size_t limit)
{
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 || data[i] == '\n') {
            if (words.size() == limit) break;
            words.emplace_back();
        } else {
            words.back() += char(data[i]);
        }
    }
    return words;
}

// The answers to "Would you like to quit now ? (y/n)" for the first
// unrecognised words, typed ahead (the type-ahead buffer holds 15): without
// them every such word waits 50,000 keyboard polls for the answer to type
// itself, which would make the fuzzer crawl.
inline void type_ahead_no()
{
    while (win_key_push('n')) {
    }
}

// The program prepares the paths before any switch is read.
inline void start_directories()
{
    std::strcpy(run_state.start_dir, "C:\\");
    std::strcpy(settings.picture_path, "C:\\");
    std::strcpy(settings.target_path, "C:\\");
}

inline std::string switches(const uint8_t* data, size_t size)
{
    boot();
    start_directories();
    std::vector<std::string> words = words_of(data, size, MAX_SWITCH_WORDS);
    std::vector<const char*> argv = {"PAVO", "FUZZ.TGA"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    type_ahead_no();
    bool returned = survives_exit([&] { parse_switches(int(argv.size()), argv.data()); });
    std::string problem = settings_in_range();
    if (!returned && problem.empty() && printed().find("quitting") == std::string::npos && printed().find("quit now") == std::string::npos)
        problem = "the switches ended the program without a message";
    return problem;
}

struct SettingsSnapshot {
    Settings settings;
    bool operator==(const SettingsSnapshot& o) const
    {
        const Settings& a = settings;
        const Settings& b = o.settings;
        return a.zoom_mode == b.zoom_mode && a.display_mode == b.display_mode && a.pattern == b.pattern
            && a.bright_adjustment == b.bright_adjustment && a.diffusion_adjustment == b.diffusion_adjustment
            && a.color_option == b.color_option && a.expanded_vga == b.expanded_vga && a.output_type == b.output_type
            && std::strcmp(a.target_path, b.target_path) == 0 && std::strcmp(a.picture_path, b.picture_path) == 0;
    }
};

// The input is PAVO.PRM. A file the reader accepts must come back the same
// once the program has written it out again (the writer's one decimal may
// round a brightness once; after that the settings are fixed).
// Whether the reader must take a file: its words (white space between them,
// a Ctrl-Z ending the text) fit the 20 words of 69 characters, and the last
// one begins with Z.
inline bool parameter_file_acceptable(const uint8_t* data, size_t size)
{
    std::vector<size_t> lengths;
    bool in_word = false;
    for (size_t i = 0; i < size && data[i] != 0x1A; ++i) {
        const bool blank = data[i] == ' ' || (data[i] >= '\t' && data[i] <= '\r');
        if (!blank && !in_word) lengths.push_back(0);
        if (!blank) ++lengths.back();
        in_word = !blank;
    }
    if (lengths.empty() || lengths.size() > size_t(PARAMETER_WORDS)) return false;
    for (size_t length : lengths)
        if (length >= size_t(PARAMETER_WORD_LENGTH)) return false;
    size_t end = 0;
    while (end < size && data[end] != 0x1A) ++end;
    while (end > 0 && (data[end - 1] == ' ' || (data[end - 1] >= '\t' && data[end - 1] <= '\r'))) --end;
    return data[end - lengths.back()] == 'Z';
}

inline std::string parameter_file(const uint8_t* data, size_t size)
{
    boot();
    start_directories();
    put_file(PARAMETER_FILE_NAME, data, size);
    type_ahead_no();
    const bool acceptable = parameter_file_acceptable(data, size);
    int16_t status = 0;
    if (!survives_exit([&] { status = read_parameter_file(); }))
        return acceptable ? settings_in_range() : "a parameter file that must be refused ended the program";
    const bool refused = printed().find("Bad parameter file....ignoring") != std::string::npos;
    if (refused == acceptable)
        return acceptable ? "an acceptable parameter file was refused" : "a bad parameter file was taken";
    std::string problem = settings_in_range();
    if (!problem.empty() || status != 0) return problem;
    SettingsSnapshot round[2];
    for (SettingsSnapshot& snapshot : round) {
        if (write_parameter_file() != 0) return "the settings read could not be written back";
        if (!survives_exit([&] { status = read_parameter_file(); }) || status != 0)
            return "the parameter file written from accepted settings is refused: " + printed();
        snapshot.settings = settings;
    }
    if (!(round[0] == round[1])) return "writing and reading the parameter file changes the settings";
    return settings_in_range();
}

// ---------------------------------------------------------------------------
// EV680 and TSTAMP
// ---------------------------------------------------------------------------

// The input is the EV680 value, then after a NUL byte the TSTAMP value.
// The options are parsed on their own, then the card check reads both from
// the environment and probes the board.
inline std::string ev680(const uint8_t* data, size_t size)
{
    const uint8_t* split = size ? static_cast<const uint8_t*>(std::memchr(data, 0, size)) : nullptr;
    std::string ev(reinterpret_cast<const char*>(data), split ? size_t(split - data) : size);
    std::string stamp = split ? std::string(reinterpret_cast<const char*>(split + 1), size - size_t(split - data) - 1) : "";
    stamp = stamp.substr(0, std::min(stamp.find('\0'), stamp.size()));

    setenv("EV680", ev.c_str(), 1);
    if (split) setenv("TSTAMP", stamp.c_str(), 1);
    std::string problem;
    bool returned = survives_exit([&] {
        boot();
        std::string text = ev;
        int16_t parsed = board_parse_options(text.data());
        const BoardConfig& c = board_config;
        for (int16_t v : {c.param_h, c.param_s, c.param_c, c.param_o, c.param_g})
            if (v < 0 || v > 63) problem = describe("a video parameter is %ld after EV680 (parse %ld)", v, parsed);
        reset_board_config();
        run_state.card_present = TRUE_FLAG;
        run_state.board_active = TRUE_FLAG;
        int16_t status = card_check();
        if (status != 1 && status != -1) problem = describe("card_check returned %ld", status);
        if (!(postage_stamp_scale > 0.0 && postage_stamp_scale <= 1.0)) problem = "postage_stamp_scale out of (0, 1]";
        if (status == 1) board_release();
    });
    unsetenv("EV680");
    unsetenv("TSTAMP");
    if (!returned) return "the card check ended the program";
    return problem;
}

// ---------------------------------------------------------------------------
// Scripts
// ---------------------------------------------------------------------------

inline std::string script(const uint8_t* data, size_t size)
{
    std::vector<ScriptEvent> events;
    std::string error;
    bool ok = script_parse(std::string(reinterpret_cast<const char*>(data), size), events, error);
    if (!ok) return error.rfind("line ", 0) == 0 ? "" : "a refused script says no line: " + error;
    if (events.empty() || events.back().action != ScriptAction::end) return "a parsed script does not end with its end event";
    for (size_t i = 1; i < events.size(); ++i)
        if (events[i].time_us < events[i - 1].time_us) return describe("event %ld happens before the one before it", long(i));
    return "";
}

// ---------------------------------------------------------------------------
// The writers: a random small screen encoded, decoded, compared pixel by pixel
// ---------------------------------------------------------------------------

// A picture as a decoder reads it: colour indices, rows top to bottom.
struct Decoded {
    int width = 0, height = 0;
    Bytes pixels;
};

// GIF87a as the format defines it: header, logical screen descriptor,
// global colour table, one image (no interlace), LZW data in sub-blocks.
inline std::optional<Decoded> decode_gif(const Bytes& f, std::string& why)
{
    auto word = [&](size_t at) { return int(f[at] | f[at + 1] << 8); };
    if (f.size() < 13 || std::memcmp(f.data(), "GIF87a", 6) != 0) return why = "no GIF87a signature", std::nullopt;
    size_t at = 13;
    if (f[10] & 0x80) at += size_t(3) << ((f[10] & 7) + 1);
    if (at + 11 > f.size() || f[at] != ',') return why = "no image descriptor", std::nullopt;
    Decoded d;
    d.width = word(at + 5);
    d.height = word(at + 7);
    const uint8_t flags = f[at + 9];
    if (flags & 0xC0) return why = "local table or interlace", std::nullopt;
    const int min_size = f[at + 10];
    if (min_size < 2 || min_size > 8) return why = "LZW minimum code size out of range", std::nullopt;
    at += 11;
    Bytes data;
    for (;;) {
        if (at >= f.size()) return why = "sub-blocks run past the end", std::nullopt;
        size_t n = f[at++];
        if (n == 0) break;
        if (at + n > f.size()) return why = "sub-block runs past the end", std::nullopt;
        data.insert(data.end(), f.begin() + long(at), f.begin() + long(at + n));
        at += n;
    }
    if (at >= f.size() || f[at] != ';') return why = "no trailer", std::nullopt;

    const int clear = 1 << min_size, end = clear + 1;
    std::vector<std::pair<int, uint8_t>> table;   // prefix, suffix
    auto reset = [&] {
        table.assign(size_t(clear + 2), {-1, 0});
        for (int i = 0; i < clear; ++i) table[size_t(i)] = {-1, uint8_t(i)};
    };
    reset();
    int bits = min_size + 1;
    int previous = -1;
    size_t bit = 0;
    const size_t wanted = size_t(d.width) * size_t(d.height);
    Bytes string;
    auto expand = [&](int code) {
        string.clear();
        for (int c = code; c >= 0; c = table[size_t(c)].first) string.push_back(table[size_t(c)].second);
        std::reverse(string.begin(), string.end());
    };
    bool ended = false;
    while (!ended) {
        if (bit + size_t(bits) > data.size() * 8) return why = "data ends without an end code", std::nullopt;
        int code = 0;
        for (int i = 0; i < bits; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        if (code == clear) {
            reset();
            bits = min_size + 1;
            previous = -1;
            continue;
        }
        if (code == end) {
            ended = true;
            continue;
        }
        if (code < int(table.size()) && (code < clear || code > end)) {
            expand(code);
            if (previous >= 0 && table.size() < 4096) table.push_back({previous, string.front()});
        } else if (code == int(table.size()) && previous >= 0) {
            expand(previous);
            string.push_back(string.front());
            if (table.size() < 4096) table.push_back({previous, string.front()});
        } else {
            return why = describe("code %ld is not in the table (size %ld)", code, long(table.size())), std::nullopt;
        }
        d.pixels.insert(d.pixels.end(), string.begin(), string.end());
        if (d.pixels.size() > wanted) return why = "more pixels than the image holds", std::nullopt;
        previous = code;
        if (int(table.size()) == (1 << bits) && bits < 12) ++bits;
    }
    if (d.pixels.size() != wanted) return why = describe("%ld pixels for an image of %ld", long(d.pixels.size()), long(wanted)), std::nullopt;
    return d;
}

#ifdef PAVO_FUZZ_GIFLIB
// giflib's reading of the same file, as a second opinion.
inline std::optional<Decoded> decode_gif_giflib(const Bytes& f, std::string& why)
{
    struct Reader {
        const Bytes* bytes;
        size_t at;
    } reader{&f, 0};
    auto input = [](GifFileType* gif, GifByteType* out, int n) -> int {
        auto* r = static_cast<Reader*>(gif->UserData);
        int k = int(std::min(size_t(n), r->bytes->size() - r->at));
        std::memcpy(out, r->bytes->data() + r->at, size_t(k));
        r->at += size_t(k);
        return k;
    };
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, input, &error);
    if (!gif) return why = "giflib cannot open it", std::nullopt;
    std::optional<Decoded> result;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
        const SavedImage& image = gif->SavedImages[0];
        Decoded d;
        d.width = image.ImageDesc.Width;
        d.height = image.ImageDesc.Height;
        d.pixels.assign(image.RasterBits, image.RasterBits + size_t(d.width) * size_t(d.height));
        result = d;
    } else {
        why = std::string("giflib: ") + GifErrorString(gif->Error);
    }
    DGifCloseFile(gif, &error);
    return result;
}
#endif

// ZSoft PCX version 5: 128-byte header, run-length lines of every plane one
// after another, a 256-colour palette after a 0Ch marker at the end.
inline std::optional<Decoded> decode_pcx(const Bytes& f, std::string& why)
{
    auto word = [&](size_t at) { return int(f[at] | f[at + 1] << 8); };
    if (f.size() < 128 || f[0] != 0x0A || f[2] != 1) return why = "no PCX header", std::nullopt;
    const int bits = f[3], planes = f[65], line_bytes = word(66);
    Decoded d;
    d.width = word(8) - word(4) + 1;
    d.height = word(10) - word(6) + 1;
    if (d.width <= 0 || d.height <= 0 || planes < 1 || planes > 4 || !(bits == 1 || bits == 2 || bits == 8))
        return why = "header fields out of range", std::nullopt;
    if (line_bytes * 8 < d.width * bits) return why = "bytes per line too few for the width", std::nullopt;
    const size_t scan_bytes = size_t(line_bytes) * size_t(planes);
    Bytes scan(scan_bytes);
    size_t at = 128;
    d.pixels.assign(size_t(d.width) * size_t(d.height), 0);
    for (int y = 0; y < d.height; ++y) {
        // A run may not cross a scan line.
        for (size_t i = 0; i < scan_bytes;) {
            if (at >= f.size()) return why = "data ends early", std::nullopt;
            uint8_t b = f[at++];
            size_t count = 1;
            if ((b & 0xC0) == 0xC0) {
                count = b & 0x3F;
                if (at >= f.size()) return why = "run ends early", std::nullopt;
                b = f[at++];
            }
            if (i + count > scan_bytes) return why = describe("a run crosses the end of line %ld", y), std::nullopt;
            std::fill_n(scan.begin() + long(i), count, b);
            i += count;
        }
        for (int x = 0; x < d.width; ++x) {
            int value = 0;
            for (int p = 0; p < planes; ++p) {
                const uint8_t* line = &scan[size_t(p) * size_t(line_bytes)];
                int bit_at = x * bits;
                int v = (line[bit_at / 8] >> (8 - bits - bit_at % 8)) & ((1 << bits) - 1);
                value |= v << (p * bits);
            }
            d.pixels[size_t(y) * size_t(d.width) + size_t(x)] = uint8_t(value);
        }
    }
    return d;
}

// The screen to save, from the input: byte 0 the display mode and chip,
// bytes 1 and 2 the saved rectangle's width and height, the rest the pixel
// values, repeated over the rectangle.
struct Screen {
    int16_t mode = 0, chip = 0, width = 0, top = 0;
    int16_t colours = 2;
    SavedRectangle saved{};
};

inline std::optional<Screen> paint_screen(const uint8_t* data, size_t size, bool pcx)
{
    if (size < 4) return std::nullopt;
    Screen s;
    s.mode = int16_t(data[0] % DISPLAY_MODES);
    s.chip = int16_t((data[0] / DISPLAY_MODES) % 3);
    // The toolkit has no display type of its own for 640 x 400 on Tseng and
    // 800 x 600 on Paradise: it keeps the previous picture's type.
    if (pcx && pcx_type_for_mode(DisplayMode(s.mode), Chip(s.chip)) < 0) s.chip = 0;
    settings.display_mode = DisplayMode(s.mode);
    settings.expanded_vga = Chip(s.chip);
    if (set_display_mode() != 1) return std::nullopt;
    set_pcx_display_type();
    s.colours = mode_row(DisplayMode(s.mode)).colours;
    const int width = screen_max_x + 1;
    s.width = int16_t(1 + data[1] * (width - 1) / 255);
    const int height = 1 + data[2] % 48;
    s.top = int16_t(screen_max_y + 1 - height);
    s.saved = saved_rectangle(s.width, s.top);
    const uint8_t* values = data + 3;
    const size_t count = size - 3;
    size_t i = 0;
    for (int y = s.top; y <= screen_max_y; ++y)
        for (int x = 0; x < s.width; ++x, ++i) put_pixel(int16_t(x), int16_t(y), int16_t(values[i % count] % s.colours));
    return s;
}

inline std::string compare_screen(const Decoded& d, const Screen& s, const char* who)
{
    const int height = screen_max_y - s.top + 1;
    if (d.width != s.width || d.height != height)
        return std::string(who) + describe(": %ld x %ld decoded, %ld x %ld saved", d.width, d.height, s.width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < s.width; ++x) {
            int on_screen = get_pixel(int16_t(x), int16_t(s.top + y));
            int in_file = d.pixels[size_t(y) * size_t(d.width) + size_t(x)];
            if (on_screen != in_file)
                return std::string(who) + describe(": pixel (%ld, %ld) is %ld on the screen, %ld in the file", x, s.top + y, on_screen, in_file)
                    + describe(" (mode %ld)", s.mode);
        }
    return "";
}

// A saved screen of at most 800 x 48 pixels may take 80 KB as PCX: the
// writers get the disk's own room, not the readers' budget.
inline void room_for_the_writers() { dos_set_disk_free(2, DISK_FREE_UNLIMITED); }

inline std::string gif_roundtrip(const uint8_t* data, size_t size)
{
    boot();
    room_for_the_writers();
    std::optional<Screen> s = paint_screen(data, size, false);
    if (!s) return "";
    run_state.batch_mode = TRUE_FLAG;   // a failure is said, with nobody to press a key
    ConversionResult drew{};
    drew.saved = s->saved;
    if (write_gif(drew, "OUT.gif") != 0) return "write_gif failed: " + printed();
    Bytes file = get_file("OUT.gif");
    std::string why;
    std::optional<Decoded> d = decode_gif(file, why);
    if (!d) return "the GIF written does not decode: " + why + describe(" (mode %ld)", s->mode);
    std::string problem = compare_screen(*d, *s, "GIF");
#ifdef PAVO_FUZZ_GIFLIB
    if (problem.empty()) {
        std::optional<Decoded> g = decode_gif_giflib(file, why);
        if (!g) return "giflib cannot read the GIF written: " + why;
        problem = compare_screen(*g, *s, "GIF (giflib)");
    }
#endif
    return problem;
}

inline std::string pcx_roundtrip(const uint8_t* data, size_t size)
{
    boot();
    room_for_the_writers();
    pcx_init(pcx_palette_buffer);
    std::optional<Screen> s = paint_screen(data, size, true);
    if (!s) return "";
    ConversionResult drew{};
    drew.saved = s->saved;
    if (write_pcx(drew, "OUT.pcx") != 0) return "write_pcx failed: " + printed();
    std::string why;
    std::optional<Decoded> d = decode_pcx(get_file("OUT.pcx"), why);
    if (!d) return "the PCX written does not decode: " + why + describe(" (mode %ld)", s->mode);
    return compare_screen(*d, *s, "PCX");
}

// ---------------------------------------------------------------------------
// PCX pictures shown by the toolkit (the start-up logos)
// ---------------------------------------------------------------------------

// The input is a PCX file in the start directory, where the logo is looked
// for first. Its last byte's bit 0 chooses the start-up's VGA road (mode 13h,
// the 256-colour type) or its EGA road (mode 0Eh, the 16-colour type).
inline std::string pcx_picture(const uint8_t* data, size_t size)
{
    boot();
    pcx_init(pcx_palette_buffer);
    put_file("LOGO.PCX", data, size);
    const bool vga = size == 0 || (data[size - 1] & 1) == 0;
    constexpr int VGA_256 = 8, EGA_640X200 = 3;
    const int type = vga ? VGA_256 : EGA_640X200;
    bios_set_video_mode(vga ? 0x13 : 0x0E);
    pcx_set_display_type(type);
    static uint8_t palette[PCX_PALETTE_BUFFER_SIZE];
    auto fits = [](int result) { return result == PCX_OK || (result <= PCX_ERR_OPEN && result >= PCX_ERR_READ); };
    int read = pcx_read_file_palette(type, "LOGO.PCX", palette);
    if (!fits(read)) return describe("pcx_read_file_palette returned %ld", read);
    if (read == PCX_OK) pcx_set_palette(type, palette);
    int shown = pcx_display_file("LOGO.PCX", 0, 0, 0);
    if (!fits(shown)) return describe("pcx_display_file returned %ld", shown);
    return "";
}

// ---------------------------------------------------------------------------
// A whole batch run: start-up, switches, load, conversion, save, exit
// ---------------------------------------------------------------------------

// The input is the picture; its last two bytes choose the switches: the
// display mode (M1..M11) and writer (F1..F3) from the last, the colour
// option, pattern, zoom and diffusion from the one before. Pictures of more
// than 256 K pixels are left out: their conversion is the same walk, only
// longer.
inline std::string batch(const uint8_t* data, size_t size)
{
    if (size < 20) return "";
    const uint32_t pixels = uint32_t(data[12] | data[13] << 8) * uint32_t(data[14] | data[15] << 8);
    if (pixels > 256u * 1024u) return "";
    boot(false);
    put_file("FUZZ.TGA", data, size);
    const uint8_t a = data[size - 1], b = data[size - 2];
    std::vector<std::string> words = {"pavo", "FUZZ.TGA", "M" + std::to_string(1 + a % 11),
                                      "F" + std::to_string(1 + (a / 11) % 3), "o" + std::to_string(1 + b % 6),
                                      "p" + std::to_string(1 + (b / 6) % 2), "Z" + std::to_string(1 + (b / 12) % 3),
                                      "D" + std::to_string((b / 36) % 11), "E" + std::to_string(1 + (a / 33) % 3)};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (survives_exit([&] { pavo_main(int(words.size()), argv.data()); })) return "the batch run returned instead of ending";
    if (file_exists("pavo.bak")) return "pavo.bak is left after the batch run";
    return "";
}

// ---------------------------------------------------------------------------
// The board's video source: a TARGA picture (PAVO_VIDEO)
// ---------------------------------------------------------------------------

inline std::string video_picture(const uint8_t* data, size_t size)
{
    Vision16Picture picture;
    std::string error;
    if (!vision16_decode_picture(data, size, picture, error)) return error.empty() ? "a refused picture says no reason" : "";
    if (picture.width <= 0 || picture.height <= 0) return describe("a picture of %ld x %ld", picture.width, picture.height);
    if (picture.pixels.size() != size_t(picture.width) * size_t(picture.height))
        return describe("%ld pixels for %ld x %ld", long(picture.pixels.size()), picture.width, picture.height);
    return "";
}

// ---------------------------------------------------------------------------
// Photos: a file of one format through the host side's open, as a DOS open
// of a photo takes it (the header from the decoder, no pixel decoded), then
// its pixels decoded into the TARGA. Whatever the bytes, the TARGA is a
// 24-bit bottom-up header and every row it says, and a photo that gives
// fewer rows says why. The limits are small, so that each
// input decodes in a moment.

inline std::string photo(const uint8_t* data, size_t size, PhotoFormat format)
{
    if (photo_format(data, size) != format) return "";
    const int source = memfd_create("photo", MFD_CLOEXEC);
    if (source < 0) return "";
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(source, data + done, size - done);
        if (n <= 0) {
            close(source);
            return "";
        }
        done += size_t(n);
    }
    const PhotoLimits limits{1024, uint64_t(3) << 20};
    PhotoTargaPointer photo_file;
    int targa = -1;
    std::string why;
    switch (photo_targa_open(source, "FUZZ.PIC", limits, photo_file, targa, why)) {
    case PhotoOpen::not_a_photo:
        close(source);
        return "a photo's signature was not taken for one";
    case PhotoOpen::refused:
        close(source);
        return why.empty() ? "a refused photo says no reason" : "";
    case PhotoOpen::opened:
        break;
    }
    std::string problem;
    uint8_t h[PHOTO_TARGA_HEADER_BYTES] = {};
    if (pread(targa, h, sizeof h, 0) != ssize_t(sizeof h)) problem = "no TARGA header";
    const uint32_t width = uint32_t(h[12] | h[13] << 8), height = uint32_t(h[14] | h[15] << 8);
    if (problem.empty() && (h[2] != 2 || h[16] != 24 || h[17] != 0 || width == 0 || height == 0))
        problem = describe("a header of type %ld, %ld bits, descriptor %ld for %ld rows", h[2], h[16], h[17], long(height));
    if (problem.empty()) {
        photo_targa_complete(*photo_file, targa);
        struct stat st {};
        fstat(targa, &st);
        const uint64_t bytes = uint64_t(st.st_size) - PHOTO_TARGA_HEADER_BYTES, row = uint64_t(width) * 3;
        if (uint64_t(st.st_size) < PHOTO_TARGA_HEADER_BYTES || bytes != row * height)
            problem = describe("%ld bytes of rows for %ld x %ld", long(bytes), long(width), long(height));
        else if (photo_rows_missing(*photo_file) > height)
            problem = describe("%ld of %ld rows missing", long(photo_rows_missing(*photo_file)), long(height));
        else if (photo_rows_missing(*photo_file) > 0 && photo_trouble(*photo_file).empty())
            problem = describe("%ld of %ld rows missing and no reason", long(photo_rows_missing(*photo_file)), long(height));
    }
    close(targa);
    return problem;
}

inline std::string photo_png(const uint8_t* data, size_t size) { return photo(data, size, PhotoFormat::png); }
inline std::string photo_jpeg(const uint8_t* data, size_t size) { return photo(data, size, PhotoFormat::jpeg); }
inline std::string photo_webp(const uint8_t* data, size_t size) { return photo(data, size, PhotoFormat::webp); }
inline std::string photo_heif(const uint8_t* data, size_t size) { return photo(data, size, PhotoFormat::heif); }

// The board's video source: a video file (PAVO_VIDEO), recognised, opened and
// decoded by FFmpeg and fitted into the frame as the board takes its frames
// ---------------------------------------------------------------------------

inline std::string video_clip(const uint8_t* data, size_t size)
{
    boot();
    put_file("FUZZ.VID", data, size);
    std::string error;
    if (!vision16_set_source((work_directory() / "FUZZ.VID").string(), error))
        return error.empty() ? "a refused video says no reason" : "";
    if (vision16_source() != Vision16Source::video) return "";
    // Live video at moments forward, within a frame, a loop on (the seeds are
    // shorter than a second) and far ahead: decoding on, seeking back, seeking far.
    port_out8(vision16_port_base(), 0x38 | 2);
    for (uint64_t frame : {2, 3, 9, 40, 41, 400}) {
        clock_advance_to((frame + 1) * 1'000'000 / 30 + 1000);
        const auto& buffer = vision16_frame();
        for (int line : {0, VISION16_VIDEO_FIRST_LINE + VISION16_VIDEO_LINES, VISION16_LINES - 1})
            for (int column = 0; column < VISION16_COLUMNS; ++column)
                if (buffer[size_t(line) * VISION16_COLUMNS + column] != 0)
                    return describe("the video wrote line %ld outside the picture", line);
    }
    if (vision16_source_caption().empty()) return "a playing video has no caption";
    return "";
}

// ---------------------------------------------------------------------------

using Entry = std::string (*)(const uint8_t*, size_t);

struct Target {
    const char* name;   // also the corpus folder under tests/corpus
    Entry entry;
};

inline constexpr Target TARGETS[] = {
    {"targa", targa},       {"board_picture", board_picture},   {"switches", switches},
    {"parameter_file", parameter_file}, {"ev680", ev680},        {"script", script},
    {"gif_roundtrip", gif_roundtrip},   {"pcx_roundtrip", pcx_roundtrip},   {"pcx_picture", pcx_picture},
    {"video_picture", video_picture},   {"batch", batch},                 {"video_clip", video_clip},
    {"photo_png", photo_png},           {"photo_jpeg", photo_jpeg},         {"photo_webp", photo_webp},
    {"photo_heif", photo_heif},
    {"targa_reader", targa_reader},     {"targa_packets", targa_packets},
};

// Where a fault is described: the standard error as it was before libFuzzer
// closed it (-close_fd_mask=2 silences the program's own notes).
inline FILE*& fault_stream()
{
    static FILE* stream = stderr;
    return stream;
}

inline void keep_fault_stream()
{
    int fd = dup(2);
    if (fd >= 0)
        if (FILE* f = fdopen(fd, "w")) fault_stream() = f;
}

// libFuzzer's side: a fault is a crash, with its description.
inline int run_fuzz_input(Entry entry, const uint8_t* data, size_t size)
{
    std::string problem;
    try {
        problem = entry(data, size);
    } catch (const MachineFault& fault) {
        problem = std::string("the machine stopped: ") + fault.what();
    }
    if (!problem.empty()) {
        std::fprintf(fault_stream(), "pavo fuzz: %s\n", problem.c_str());
        std::fflush(fault_stream());
        // PAVO_FUZZ_KEEP=DIR keeps the files of the failing input for a look.
        if (const char* keep = std::getenv("PAVO_FUZZ_KEEP")) {
            std::error_code ignored;
            std::filesystem::copy(work_directory(), keep, std::filesystem::copy_options::recursive
                                  | std::filesystem::copy_options::overwrite_existing, ignored);
        }
        std::abort();
    }
    return 0;
}

}  // namespace fuzz

#define PAVO_FUZZ_TARGET(entry)                                                    \
    extern "C" int LLVMFuzzerInitialize(int*, char***)                             \
    {                                                                              \
        fuzz::keep_fault_stream();                                                 \
        return 0;                                                                  \
    }                                                                              \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)        \
    {                                                                              \
        return fuzz::run_fuzz_input(fuzz::entry, data, size);                      \
    }
