// The VISION 16 board: its ports, its memory window, the frame buffer and
// the video that live mode and capture take into it (port and bit layout in
// vision16.h).
#include "platform/vision16.h"

#include "platform/dos_exit.h"
#include "platform/host_input.h"
#include "platform/machine.h"
#include "platform/video_source.h"
#include "platform/vision16_picture.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t CONTROL0_CLEAR = 0x80;
constexpr uint8_t CONTROL1_LOAD_OFF = 0x04;   // low while the parameters are shifted in
constexpr uint8_t CONTROL1_CLOCK = 0x08;
constexpr uint8_t CONTROL1_DATA = 0x10;
constexpr int SERIAL_BITS = 6;

struct Board {
    bool present = false;
    uint16_t port_base = VISION16_DEFAULT_PORT;
    uint16_t window = VISION16_DEFAULT_WINDOW;
    bool pal = false;
    Vision16Source source = Vision16Source::test_signal;
    std::vector<uint16_t> picture;   // the picture source scaled to 512 x 486
    // The picture source is opened at the boot and read when the board
    // first takes a frame of it: a run that never looks at the video
    // (a batch conversion) never reads it.
    int picture_fd = -1;
    std::string picture_path;
    // A video file or camera: opened when the board first takes a frame of it.
    VideoSourcePointer video;
    // On a person's clock a video file runs only while the board takes
    // frames (live and capture): it waits where the last grab left it (or at
    // its start) while the person works on the control screen.
    uint64_t video_played_us = 0;    // before the present run of live video
    uint64_t video_live_from_us = 0; // when the present run began

    uint8_t control0 = 0;
    uint8_t control1 = 0;
    uint16_t mask = 0xFFFF;
    int selected_line = 0;

    uint64_t synced_frame = 0;       // frames of the source accounted for
    uint64_t mode_frame = 0;         // the frame in progress when the mode was set
    bool captured = false;           // capture mode has kept its frame
    uint64_t taken_in_mode = 0;      // frames taken since the mode was set
    uint64_t frames_taken = 0;

    Vision16SerialLoad serial;
    int serial_bits = 0;
    uint8_t serial_value = 0;

    PortHandler ports{};
    MemoryHandler memory{};
};

Board& board()
{
    static Board b;
    return b;
}

// The board's memory lives apart from its registers so that a reset of the
// registers is cheap and the half megabyte starts out as untouched zero pages.
std::array<uint16_t, VISION16_LINES * VISION16_COLUMNS> frame;
bool frame_written = false;   // anything but zeros stored since the last reset

void clear_frame()
{
    if (frame_written) frame.fill(0);
    frame_written = false;
}

uint64_t frames_per_second() { return board().pal ? 25 : 30; }

// Position in the video: frame number and whether it is in its first half.
uint64_t frame_at(uint64_t us, bool* first_half = nullptr)
{
    uint64_t scaled = us * frames_per_second();
    if (first_half) *first_half = scaled % 1000000 < 500000;
    return scaled / 1000000;
}

int mode() { return board().control0 & 3; }

bool signal() { return board().source != Vision16Source::none; }

std::vector<uint16_t> scale_to_frame(const Vision16Picture& picture);

// The picture source, read and scaled the first time a frame needs it.
void load_picture_source()
{
    Board& b = board();
    std::vector<char> bytes;
    std::string error;
    const int fd = b.picture_fd;
    b.picture_fd = -1;
    if (!read_host_input(fd, "PAVO_VIDEO", b.picture_path, VIDEO_FILE_LIMIT, bytes, error)) throw MachineFault(error, 2);
    Vision16Picture picture;
    if (!vision16_decode_picture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture, error))
        throw MachineFault("PAVO_VIDEO " + b.picture_path + ": " + error, 2);
    b.picture = scale_to_frame(picture);
}

// Where the video file is at the start of frame `number`. On the virtual
// clock the frame's own time, so that a frame number always meets the same
// picture and a scripted grab takes the same frame in every run.
uint64_t video_time(uint64_t number)
{
    const Board& b = board();
    const uint64_t at = number * 1'000'000 / frames_per_second();
    if (clock_is_virtual()) return at;
    return b.video_played_us + (at > b.video_live_from_us ? at - b.video_live_from_us : 0);
}

void take_frame(uint64_t number)
{
    Board& b = board();
    if (b.source == Vision16Source::picture && b.picture.empty()) load_picture_source();
    const uint16_t* still = b.source == Vision16Source::picture ? b.picture.data()
                          : b.source == Vision16Source::video   ? video_source_frame(*b.video, video_time(number))
                                                                : nullptr;
    static_assert(VIDEO_FRAME_COLUMNS == VISION16_COLUMNS && VIDEO_FRAME_ROWS == VISION16_VIDEO_LINES);
    for (int row = 0; row < VISION16_VIDEO_LINES; ++row) {
        frame_written = true;
        uint16_t* line = &frame[size_t(VISION16_VIDEO_FIRST_LINE + row) * VISION16_COLUMNS];
        if (still) {
            std::memcpy(line, &still[size_t(row) * VISION16_COLUMNS], VISION16_COLUMNS * 2);
        } else {
            for (int column = 0; column < VISION16_COLUMNS; ++column)
                line[column] = vision16_test_signal(column, row, number);
        }
    }
    ++b.frames_taken;
    ++b.taken_in_mode;
}

// Brings the frame buffer up to the clock. A frame is taken whole when it
// ends; of several that ended since the last access only the newest shows.
void sync()
{
    Board& b = board();
    uint64_t now = frame_at(clock_microseconds());
    if (now <= b.synced_frame) return;
    uint64_t last_ended = now - 1;
    b.synced_frame = now;
    if (!signal()) return;
    if (mode() == 2) {
        take_frame(last_ended);
    } else if (mode() == 3 && !b.captured && last_ended > b.mode_frame) {
        // The next frame after the mode was set: the one that began at mode_frame + 1.
        take_frame(b.mode_frame + 1);
        b.captured = true;
    }
}

uint8_t status()
{
    Board& b = board();
    if (!signal()) return 0;
    bool first_half = false;
    frame_at(clock_microseconds(), &first_half);
    uint8_t s = first_half ? 0x01 : 0x00;
    if (mode() >= 2 && b.taken_in_mode > 0) s |= 0x02;
    return s;
}

void write_control0(uint8_t value)
{
    Board& b = board();
    if ((value & 3) != (b.control0 & 3)) {
        const uint64_t now = clock_microseconds();
        const bool running = (b.control0 & 3) >= 2, runs = (value & 3) >= 2;
        if (!running && runs) b.video_live_from_us = now;
        if (running && !runs && now > b.video_live_from_us) b.video_played_us += now - b.video_live_from_us;
        b.mode_frame = frame_at(now);
        b.captured = false;
        b.taken_in_mode = 0;
    }
    b.control0 = value;
}

// The six parameters go in serially while bit 2 is low, most significant bit
// first, each bit taken from the data line when the clock falls.
void write_control1(uint8_t value)
{
    Board& b = board();
    uint8_t old = b.control1;
    b.control1 = value;
    if ((old & CONTROL1_LOAD_OFF) && !(value & CONTROL1_LOAD_OFF)) {
        b.serial.count = 0;
        b.serial.values.fill(0);
        ++b.serial.loads;
        b.serial_bits = 0;
        b.serial_value = 0;
        return;
    }
    if (value & CONTROL1_LOAD_OFF) return;
    if ((old & CONTROL1_CLOCK) && !(value & CONTROL1_CLOCK)) {
        b.serial_value = uint8_t((b.serial_value << 1) | ((value & CONTROL1_DATA) ? 1 : 0));
        if (++b.serial_bits == SERIAL_BITS) {
            if (b.serial.count < int(b.serial.values.size())) b.serial.values[size_t(b.serial.count)] = b.serial_value;
            ++b.serial.count;
            b.serial_bits = 0;
            b.serial_value = 0;
        }
    }
}

uint8_t port_in(void*, uint16_t port)
{
    sync();
    return port == board().port_base ? status() : 0xFF;
}

void port_out(void*, uint16_t port, uint8_t value)
{
    sync();
    Board& b = board();
    switch (port - b.port_base) {
    case 0: write_control0(value); break;
    case 1: write_control1(value); break;
    case 4: b.mask = uint16_t((b.mask & 0xFF00) | value); break;
    case 5: b.mask = uint16_t((b.mask & 0x00FF) | (value << 8)); break;
    default: break;   // +2 and +3: nothing the program sees
    }
}

uint32_t window_offset(uint32_t linear) { return (linear - (uint32_t(board().window) << 4)) & (MEMORY_SIZE - 1); }

uint8_t window_read(void*, uint32_t linear)
{
    sync();
    Board& b = board();
    uint32_t offset = window_offset(linear);
    if (offset < VISION16_COLUMNS * 2) {
        uint16_t pixel = frame[size_t(b.selected_line) * VISION16_COLUMNS + offset / 2];
        return uint8_t(offset & 1 ? pixel >> 8 : pixel);
    }
    if (offset >= 0x800 && offset < 0x800 + VISION16_LINES * 2) b.selected_line = int((offset - 0x800) / 2);
    return 0xFF;
}

// Writes into the window; a string move brings the board up to the clock
// once, since memory writes take no bus time. Even offsets are the low bytes
// of the line's pixels, odd ones the high bytes; the write mask enables bits.
// In clear mode the board writes both lines of a line pair at once.
void window_write_block(void*, uint32_t linear, const uint8_t* data, size_t n)
{
    sync();
    Board& b = board();
    const uint32_t start = window_offset(linear);
    if (start >= VISION16_COLUMNS * 2) return;
    n = std::min<size_t>(n, VISION16_COLUMNS * 2 - start);
    if (n == 0) return;
    frame_written = true;
    const bool pair = b.control0 & CONTROL0_CLEAR;
    uint16_t* first = &frame[size_t(pair ? b.selected_line & ~1 : b.selected_line) * VISION16_COLUMNS];
    uint16_t* second = &frame[size_t(pair ? b.selected_line | 1 : b.selected_line) * VISION16_COLUMNS];
    const uint16_t enabled[2] = {uint16_t(b.mask & 0x00FF), uint16_t(b.mask & 0xFF00)};
    for (size_t i = 0; i < n; ++i) {
        const uint32_t offset = start + uint32_t(i);
        const uint16_t mask = enabled[offset & 1];
        const uint16_t bits = uint16_t(data[i] << (8 * (offset & 1))) & mask;
        first[offset / 2] = uint16_t((first[offset / 2] & ~mask) | bits);
        second[offset / 2] = uint16_t((second[offset / 2] & ~mask) | bits);
    }
}

void window_write(void*, uint32_t linear, uint8_t value) { window_write_block(nullptr, linear, &value, 1); }

void map_board()
{
    Board& b = board();
    b.ports = PortHandler{port_in, port_out, nullptr};
    b.memory = MemoryHandler{window_read, window_write, nullptr, window_write_block};
    claim_ports(b.port_base, 6, &b.ports);
    map_memory(linear_address(b.window, 0), VISION16_WINDOW_BYTES, &b.memory);
}

void unmap_board()
{
    Board& b = board();
    release_ports(b.port_base, 6);
    unmap_memory(linear_address(b.window, 0), VISION16_WINDOW_BYTES);
}

// Nearest-neighbour scaling of the picture into the 512 x 486 of the board.
std::vector<uint16_t> scale_to_frame(const Vision16Picture& picture)
{
    std::vector<uint16_t> scaled(size_t(VISION16_VIDEO_LINES) * VISION16_COLUMNS);
    for (int row = 0; row < VISION16_VIDEO_LINES; ++row) {
        size_t from_row = size_t(row) * size_t(picture.height) / VISION16_VIDEO_LINES;
        for (int column = 0; column < VISION16_COLUMNS; ++column) {
            size_t from_column = size_t(column) * size_t(picture.width) / VISION16_COLUMNS;
            scaled[size_t(row) * VISION16_COLUMNS + column] = picture.pixels[from_row * size_t(picture.width) + from_column];
        }
    }
    return scaled;
}

void install(const MachineConfig& config)
{
    Board& b = board();
    if (b.picture_fd >= 0) close_host_input(b.picture_fd);
    b = Board{};
    clear_frame();
    b.present = config.board_present;
    if (!b.present) return;
    const char* options = std::getenv("EV680");
    vision16_address_from_options(options ? options : "", b.port_base, b.window);
    std::string error;
    if (!vision16_set_source(config.video_source, error, config.video_start_us))
        throw MachineFault("the board's video source cannot be used: " + error, 2);
    map_board();
}

PAVO_DEVICE(50, "vision16", install);

int hex_digit(char c)
{
    c = char(std::toupper(static_cast<unsigned char>(c)));
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void vision16_address_from_options(const char* text, uint16_t& port_base, uint16_t& window_segment)
{
    port_base = VISION16_DEFAULT_PORT;
    window_segment = VISION16_DEFAULT_WINDOW;
    for (const char* p = text; *p;) {
        char letter = char(std::toupper(static_cast<unsigned char>(*p++)));
        if (letter != 'A' && letter != 'P') continue;
        uint16_t value = 0;
        for (int d; (d = hex_digit(*p)) >= 0; ++p) value = uint16_t(value * 16 + d);
        // The card's jumpers reach only the ISA card ports and the upper
        // memory area; a value outside leaves the board where it was.
        if (letter == 'A' && value >= 0xA000 && value <= 0x10000 - VISION16_WINDOW_BYTES / 16) window_segment = value;
        if (letter == 'P' && value >= 0x100 && value <= 0x400 - 6) port_base = value;
    }
}

bool vision16_present() { return board().present; }
uint16_t vision16_port_base() { return board().port_base; }
uint16_t vision16_window() { return board().window; }
Vision16Source vision16_source() { return board().source; }

void vision16_set_address(uint16_t port_base, uint16_t window_segment)
{
    Board& b = board();
    if (!b.present) return;
    unmap_board();
    b.port_base = port_base;
    b.window = window_segment;
    map_board();
}

void vision16_set_pal(bool pal)
{
    sync();
    Board& b = board();
    b.pal = pal;
    // Renumber the frames at the new rate so that none seems to have ended.
    b.synced_frame = frame_at(clock_microseconds());
    b.mode_frame = b.synced_frame;
}

bool vision16_pal() { return board().pal; }

bool vision16_set_source(const std::string& source, std::string& error, uint64_t video_start_us)
{
    Board& b = board();
    error.clear();
    b.picture.clear();
    b.video.reset();
    if (b.picture_fd >= 0) close_host_input(b.picture_fd);
    b.picture_fd = -1;
    if (source.empty()) {
        b.source = Vision16Source::test_signal;
        return true;
    }
    b.source = Vision16Source::none;
    if (source == "none") return true;
    VideoSourceKind kind{};
    if (video_source_recognise(source, kind, error)) {
        if (!error.empty()) return false;
        b.video = video_source_create(source, kind, video_start_us);
        b.source = Vision16Source::video;
        return true;
    }
    b.picture_fd = open_host_input("PAVO_VIDEO", source, VIDEO_FILE_LIMIT, error);
    if (b.picture_fd < 0) return false;
    b.picture_path = source;
    b.source = Vision16Source::picture;
    return true;
}

std::string vision16_source_caption()
{
    const Board& b = board();
    switch (b.source) {
    case Vision16Source::test_signal: return "test signal";
    case Vision16Source::picture: return "picture " + b.picture_path.substr(b.picture_path.find_last_of('/') + 1);
    case Vision16Source::video: return video_source_caption(*b.video);
    case Vision16Source::none: break;
    }
    return "no video signal";
}

const std::array<uint16_t, VISION16_LINES * VISION16_COLUMNS>& vision16_frame()
{
    if (board().present) sync();
    return frame;
}

uint16_t vision16_pixel(int line, int column)
{
    return vision16_frame()[size_t(line & (VISION16_LINES - 1)) * VISION16_COLUMNS + size_t(column & (VISION16_COLUMNS - 1))];
}

void vision16_set_pixel(int line, int column, uint16_t value)
{
    frame_written = true;
    frame[size_t(line & (VISION16_LINES - 1)) * VISION16_COLUMNS + size_t(column & (VISION16_COLUMNS - 1))] = value;
}

uint8_t vision16_control0() { return board().control0; }
uint8_t vision16_control1() { return board().control1; }
uint16_t vision16_write_mask() { return board().mask; }
int vision16_selected_line() { return board().selected_line; }
uint64_t vision16_frame_number() { return frame_at(clock_microseconds()); }
uint64_t vision16_frames_taken()
{
    if (board().present) sync();
    return board().frames_taken;
}
const Vision16SerialLoad& vision16_serial_load() { return board().serial; }

uint16_t vision16_test_signal(int column, int row, uint64_t frame)
{
    // White, yellow, cyan, green, magenta, red, blue, black.
    static const uint16_t BARS[8] = {0x7FFF, 0x7FE0, 0x03FF, 0x03E0, 0x7C1F, 0x7C00, 0x001F, 0x0000};
    if (row >= VISION16_VIDEO_LINES * 5 / 6) {
        uint16_t grey = uint16_t(column / 16);
        return uint16_t(grey << 10 | grey << 5 | grey);
    }
    int shift = int((frame * 8) % VISION16_COLUMNS);
    return BARS[((column - shift + VISION16_COLUMNS) % VISION16_COLUMNS) / 64];
}
