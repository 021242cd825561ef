// Video files and cameras as the board's video source, decoded with FFmpeg's
// libraries (loaded when first needed; see video_source.h).
#include "platform/video_source.h"

#include "platform/shared_library.h"

extern "C" {
#include <libavutil/display.h>
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

// --- the libraries ---------------------------------------------------------------

// The libraries of the major versions whose headers this build was made
// with: their records (AVFrame, AVFormatContext, ...) are read directly.
#define PAVO_AV_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)

#define PAVO_AV_FUNCTIONS(X)                                                                                   \
    X(util, av_frame_alloc)                                                                                     \
    X(util, av_frame_free)                                                                                      \
    X(util, av_log_set_level)                                                                                   \
    X(util, av_strerror)                                                                                        \
    X(util, av_display_rotation_get)                                                                            \
    X(codec, avcodec_alloc_context3)                                                                            \
    X(codec, avcodec_parameters_to_context)                                                                     \
    X(codec, avcodec_open2)                                                                                     \
    X(codec, avcodec_send_packet)                                                                               \
    X(codec, avcodec_receive_frame)                                                                             \
    X(codec, avcodec_flush_buffers)                                                                             \
    X(codec, avcodec_free_context)                                                                              \
    X(codec, av_packet_alloc)                                                                                   \
    X(codec, av_packet_free)                                                                                    \
    X(codec, av_packet_unref)                                                                                   \
    X(format, avformat_open_input)                                                                              \
    X(format, avformat_find_stream_info)                                                                        \
    X(format, av_find_best_stream)                                                                              \
    X(format, av_read_frame)                                                                                    \
    X(format, avformat_seek_file)                                                                               \
    X(format, avformat_close_input)                                                                             \
    X(format, avformat_alloc_context)                                                                           \
    X(format, av_find_input_format)                                                                             \
    X(format, av_stream_get_side_data)                                                                          \
    X(scale, sws_getCachedContext)                                                                              \
    X(scale, sws_scale)                                                                                         \
    X(scale, sws_freeContext)                                                                                   \
    X(scale, sws_setColorspaceDetails)                                                                          \
    X(scale, sws_getCoefficients)

struct Av {
    SharedLibrary util, codec, format, scale;
    LazyLibrary device;
#define PAVO_AV_POINTER(library, name) decltype(&::name) name = nullptr;
    PAVO_AV_FUNCTIONS(PAVO_AV_POINTER)
#undef PAVO_AV_POINTER
    decltype(&::avdevice_register_all) avdevice_register_all = nullptr;
    bool tried = false, loaded = false;
    std::string error;
};

Av& av()
{
    static Av a;
    return a;
}

// Loads the four libraries a file needs; false with the loader's reason.
bool load_av(std::string& error)
{
    Av& a = av();
    if (!a.tried) {
        a.tried = true;
        a.loaded = open_shared_library(a.util, PAVO_AV_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), &a.error) &&
                   open_shared_library(a.codec, PAVO_AV_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), &a.error) &&
                   open_shared_library(a.format, PAVO_AV_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), &a.error) &&
                   open_shared_library(a.scale, PAVO_AV_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), &a.error);
#define PAVO_AV_FIND(library, name) &&find_library_function(a.library, a.name, #name, &a.error)
        a.loaded = a.loaded PAVO_AV_FUNCTIONS(PAVO_AV_FIND);
#undef PAVO_AV_FIND
        // The program says what went wrong in its own words; FFmpeg's notes stay out of its output.
        if (a.loaded) a.av_log_set_level(AV_LOG_QUIET);
    }
    if (!a.loaded) error = "FFmpeg's libraries cannot be loaded (" + a.error + ")";
    return a.loaded;
}

// libavdevice, for a camera: its inputs are registered with libavformat.
bool load_av_device(std::string& error)
{
    if (!load_av(error)) return false;
    Av& a = av();
    const bool first = !a.device.tried;
    if (!load_lazily(a.device, PAVO_AV_SONAME("avdevice", LIBAVDEVICE_VERSION_MAJOR), [&a] {
            return find_library_function(a.device.library, a.avdevice_register_all, "avdevice_register_all",
                                         &a.device.error);
        })) {
        error = "FFmpeg's device library cannot be loaded (" + a.device.error + ")";
        return false;
    }
    if (first) a.avdevice_register_all();
    return true;
}

std::string av_reason(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av().av_strerror(code, text, sizeof text) < 0) std::snprintf(text, sizeof text, "error %d", code);
    return text;
}

uint64_t host_microseconds()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// --- recognising a video ---------------------------------------------------------------

bool ends_with(const std::string& path, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return path.size() >= n && strcasecmp(path.c_str() + path.size() - n, suffix) == 0;
}

bool video_extension(const std::string& path)
{
    static const char* const EXTENSIONS[] = {".mp4", ".m4v", ".mov", ".mkv", ".webm", ".avi", ".gif", ".mpg",
                                             ".mpeg", ".ts", ".ogv", ".flv", ".wmv", ".3gp", ".mts", ".m2ts"};
    return std::any_of(std::begin(EXTENSIONS), std::end(EXTENSIONS), [&](const char* e) { return ends_with(path, e); });
}

// The first bytes of the containers people keep video in. An ISO file whose
// brand is a still-picture brand (HEIF, AVIF) is a photo, not a video.
bool video_signature(const uint8_t* b, size_t n)
{
    auto is = [&](size_t at, const char* text) { return n >= at + std::strlen(text) && std::memcmp(b + at, text, std::strlen(text)) == 0; };
    if (is(4, "ftyp")) {
        static const char* const STILL_BRANDS[] = {"heic", "heix", "heim", "heis", "mif1", "msf1", "avif", "avis"};
        return n >= 12 && std::none_of(std::begin(STILL_BRANDS), std::end(STILL_BRANDS), [&](const char* s) { return is(8, s); });
    }
    if (is(4, "moov") || is(4, "mdat") || is(4, "wide") || is(4, "free")) return true;     // QuickTime
    if (n >= 4 && b[0] == 0x1A && b[1] == 0x45 && b[2] == 0xDF && b[3] == 0xA3) return true;   // Matroska, WebM (EBML)
    if (is(0, "RIFF") && is(8, "AVI ")) return true;
    if (is(0, "GIF87a") || is(0, "GIF89a")) return true;
    if (is(0, "OggS") || is(0, "FLV")) return true;
    if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && (b[3] == 0xBA || b[3] == 0xB3)) return true;   // MPEG program stream
    if (n >= 1 && b[0] == 0x47 && (n < 189 || b[188] == 0x47)) return n >= 189;   // MPEG transport stream: two sync bytes
    static const uint8_t ASF[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
    return n >= 8 && std::memcmp(b, ASF, 8) == 0;
}

// Linux gives every V4L2 device (/dev/video*, /dev/v4l/by-id/...) character major 81.
constexpr unsigned V4L2_DEVICE_MAJOR = 81;

}  // namespace

bool video_source_recognise(const std::string& path, VideoSourceKind& kind, std::string& error)
{
    error.clear();
    const std::string name = "PAVO_VIDEO " + path + ": ";
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (path.rfind("/dev/video", 0) == 0 || (exists && S_ISCHR(st.st_mode))) {
        kind = VideoSourceKind::camera;
        if (!exists) error = name + (errno == ENOENT ? "there is no such capture device" : std::strerror(errno));
        else if (!S_ISCHR(st.st_mode) || major(st.st_rdev) != V4L2_DEVICE_MAJOR) error = name + "is not a capture device";
        else if (access(path.c_str(), R_OK | W_OK) != 0)
            error = name + "the device cannot be opened (" + std::strerror(errno) + "; is the user in the video group?)";
        return true;
    }
    if (!exists || !S_ISREG(st.st_mode)) return false;   // the still picture's reader says why
    kind = VideoSourceKind::file;
    uint8_t head[192] = {};
    ssize_t got = -1;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        got = read(fd, head, sizeof head);
        close(fd);
    }
    if (got >= 0 && video_signature(head, size_t(got))) return true;
    if (!video_extension(path)) return false;
    error = name + (got < 0 ? std::string(std::strerror(errno)) : "the file does not begin as a video file does");
    return true;
}

// --- a playing source ---------------------------------------------------------------

struct VideoSource {
    std::string path;
    std::string name;                 // the file name without its directories
    VideoSourceKind kind = VideoSourceKind::file;
    uint64_t start_us = 0;
    std::vector<uint16_t> picture = std::vector<uint16_t>(size_t(VIDEO_FRAME_COLUMNS) * VIDEO_FRAME_ROWS, 0);

    bool opened = false;
    std::string fault;                // said once; the source then stands still

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* current = nullptr;       // the frame at or before the position
    AVFrame* pending = nullptr;       // the first frame after it, decoded already
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> rgb;
    int stream = -1;
    AVRational time_base{1, 1};
    int64_t first_pts = 0;            // the stream's start, in time_base units
    uint64_t frame_interval_us = 40'000;
    uint64_t length_us = 0;           // 0 while unknown
    bool have_current = false, have_pending = false, draining = false, at_end = false;
    int64_t current_us = 0, pending_us = 0;
    uint64_t shown_us = 0;            // the position of the frame on the board
    bool current_in_picture = false;  // `picture` holds `current` already: no new scaling
    int rotation = 0;                 // clockwise quarter turns the pictures are shown with (0..3)

    uint64_t camera_since_us = 0;     // host time of the camera's last frame (or of its opening)
    bool camera_has_shown = false;
};

void video_source_destroy(VideoSource* s)
{
    if (!s) return;
    Av& a = av();
    if (a.loaded) {
        if (s->scaler) a.sws_freeContext(s->scaler);
        if (s->current) a.av_frame_free(&s->current);
        if (s->pending) a.av_frame_free(&s->pending);
        if (s->packet) a.av_packet_free(&s->packet);
        if (s->codec) a.avcodec_free_context(&s->codec);
        if (s->format) a.avformat_close_input(&s->format);
    }
    delete s;
}

VideoSourcePointer video_source_create(const std::string& path, VideoSourceKind kind, uint64_t start_us)
{
    auto* s = new VideoSource;
    s->path = path;
    const size_t slash = path.find_last_of('/');
    s->name = slash == std::string::npos ? path : path.substr(slash + 1);
    s->kind = kind;
    s->start_us = kind == VideoSourceKind::file ? start_us : 0;
    return VideoSourcePointer(s);
}

namespace {

// Decoding threads: enough to keep up with a full-HD film on the real clock,
// few enough to leave the machine's other work its cores.
constexpr int DECODE_THREADS = 2;
constexpr int64_t MAX_PICTURE_PIXELS = 7680 * 4320;
// A position this far past the frame shown is reached by seeking, not by decoding every frame between.
constexpr int64_t SEEK_AHEAD_US = 2'000'000;
// The last frame of a file stays until its end; a file whose frames stop
// this long before the position asked for has lost its end.
constexpr int64_t TRUNCATION_SLACK_US = 500'000;

void report(VideoSource& s, const std::string& what)
{
    if (!s.fault.empty()) return;
    s.fault = "PAVO_VIDEO " + s.path + ": " + what + "; the board keeps its last frame";
    std::fprintf(stderr, "pavo: %s\n", s.fault.c_str());
    std::fflush(stderr);
}

// A time stamp as microseconds from the stream's start, kept within a
// range where sums of positions cannot overflow whatever a file says.
int64_t to_us(const VideoSource& s, int64_t pts)
{
    constexpr __int128 LIMIT = __int128(1) << 60;
    const __int128 us = (__int128(pts) - s.first_pts) * s.time_base.num * 1'000'000 / s.time_base.den;
    return int64_t(std::clamp(us, -LIMIT, LIMIT));
}

int64_t from_us(const VideoSource& s, int64_t us)
{
    const __int128 pts = s.first_pts + __int128(us) * s.time_base.den / (__int128(s.time_base.num) * 1'000'000);
    return int64_t(std::clamp<__int128>(pts, INT64_MIN + 1, INT64_MAX));
}

bool open_source(VideoSource& s)
{
    std::string error;
    const bool camera = s.kind == VideoSourceKind::camera;
    if (!(camera ? load_av_device(error) : load_av(error))) {
        report(s, error);
        return false;
    }
    Av& a = av();
    s.format = a.avformat_alloc_context();
    if (!s.format) {
        report(s, "out of memory");
        return false;
    }
    const AVInputFormat* input = nullptr;
    if (camera) {
        // A camera is read without waiting: a frame not yet delivered keeps the last one.
        s.format->flags |= AVFMT_FLAG_NONBLOCK;
        input = a.av_find_input_format("video4linux2");
    }
    int r = a.avformat_open_input(&s.format, s.path.c_str(), input, nullptr);
    if (r < 0) {
        s.format = nullptr;   // freed by the failed open
        report(s, (camera ? "the camera cannot be opened: " : "FFmpeg cannot open it: ") + av_reason(r));
        return false;
    }
    // A camera's stream is known from its header; probing would wait for frames.
    if (!camera && (r = a.avformat_find_stream_info(s.format, nullptr)) < 0) {
        report(s, "FFmpeg cannot read its streams: " + av_reason(r));
        return false;
    }
    const AVCodec* decoder = nullptr;
    s.stream = a.av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (s.stream < 0 || !decoder) {
        report(s, s.stream == AVERROR_DECODER_NOT_FOUND ? "FFmpeg has no decoder for its video" : "it holds no video stream");
        return false;
    }
    AVStream* stream = s.format->streams[s.stream];
    s.codec = a.avcodec_alloc_context3(decoder);
    s.packet = a.av_packet_alloc();
    s.current = a.av_frame_alloc();
    s.pending = a.av_frame_alloc();
    if (!s.codec || !s.packet || !s.current || !s.pending) {
        report(s, "out of memory");
        return false;
    }
    a.avcodec_parameters_to_context(s.codec, stream->codecpar);
    s.codec->thread_count = DECODE_THREADS;
    // A picture larger than any film's (8K) is a broken header: refused before its memory is taken.
    s.codec->max_pixels = MAX_PICTURE_PIXELS;
    if ((r = a.avcodec_open2(s.codec, decoder, nullptr)) < 0) {
        report(s, "FFmpeg cannot decode its video: " + av_reason(r));
        return false;
    }
    s.time_base = stream->time_base.num > 0 && stream->time_base.den > 0 ? stream->time_base : AVRational{1, 1'000'000};
    s.first_pts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) s.frame_interval_us = std::max<uint64_t>(1000, uint64_t(1'000'000) * rate.den / rate.num);
    // The video stream's own length: the file's may be its sound's, longer.
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        s.length_us = uint64_t(std::max<int64_t>(to_us(s, int64_t(std::min<__int128>(__int128(s.first_pts) + stream->duration, INT64_MAX))), 0));
    else if (s.format->duration > 0) s.length_us = uint64_t(s.format->duration);
    // A telephone's film is stored on its side, with the turn that shows it
    // upright beside it (its display matrix), as players show it.
    size_t matrix_size = 0;
    if (const uint8_t* matrix = a.av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &matrix_size);
        matrix && matrix_size >= 9 * sizeof(int32_t)) {
        int32_t m[9];
        std::memcpy(m, matrix, sizeof m);
        const double turn = -a.av_display_rotation_get(m);
        if (std::isfinite(turn)) s.rotation = int(std::lround(turn / 90.0)) & 3;
    }
    s.camera_since_us = host_microseconds();
    return true;
}

// The next decoded frame into `into`: 1, 0 at the end of the stream, -1 when the stream breaks.
int decode_next(VideoSource& s, AVFrame* into, std::string& error)
{
    Av& a = av();
    for (;;) {
        int r = a.avcodec_receive_frame(s.codec, into);
        if (r == 0) return 1;
        if (r == AVERROR_EOF) return 0;
        if (r != AVERROR(EAGAIN)) {
            error = "its video cannot be decoded: " + av_reason(r);
            return -1;
        }
        if (s.draining) return 0;
        r = a.av_read_frame(s.format, s.packet);
        if (r == AVERROR(EAGAIN)) return 0;   // a camera with nothing new
        if (r == AVERROR_EOF) {
            s.draining = true;
            a.avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (r < 0) {
            error = "the stream breaks off: " + av_reason(r);
            return -1;
        }
        if (s.packet->stream_index == s.stream) {
            r = a.avcodec_send_packet(s.codec, s.packet);
            // A damaged packet is skipped, as players do; the next key frame mends the picture.
            if (r < 0 && r != AVERROR_INVALIDDATA && r != AVERROR(EAGAIN)) {
                a.av_packet_unref(s.packet);
                error = "its video cannot be decoded: " + av_reason(r);
                return -1;
            }
        }
        a.av_packet_unref(s.packet);
    }
}

int64_t frame_us(VideoSource& s, const AVFrame* frame, int64_t previous_us, bool have_previous)
{
    const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (pts != AV_NOPTS_VALUE) return to_us(s, pts);
    return have_previous ? previous_us + int64_t(s.frame_interval_us) : 0;
}

bool seek(VideoSource& s, int64_t position_us, std::string& error)
{
    Av& a = av();
    const int64_t ts = from_us(s, position_us);
    int r = a.avformat_seek_file(s.format, s.stream, INT64_MIN, ts, ts, 0);
    // A file without an index seeks back to its start, and is decoded forward from there.
    if (r < 0) r = a.avformat_seek_file(s.format, s.stream, INT64_MIN, s.first_pts, s.first_pts, 0);
    if (r < 0) {
        error = "it cannot be wound to " + video_time_text(uint64_t(std::max<int64_t>(position_us, 0))) + ": " + av_reason(r);
        return false;
    }
    a.avcodec_flush_buffers(s.codec);
    s.have_current = s.have_pending = s.draining = s.at_end = false;
    return true;
}

// The first frame after a seek, into `current`: false when there is none.
bool take_first_frame(VideoSource& s, std::string& error)
{
    s.current_in_picture = false;
    const int got = decode_next(s, s.current, error);
    if (got < 0) return false;
    if (got == 0) {
        s.at_end = true;
        error = "it holds no frame that can be decoded";
        return false;
    }
    s.current_us = frame_us(s, s.current, 0, false);
    s.have_current = true;
    return true;
}

// Moves `current` to the frame at `position_us`: true when it is there, or
// at the file's last frame when the position lies beyond it.
bool advance_to(VideoSource& s, int64_t position_us, std::string& error)
{
    const bool behind = s.have_current && position_us < s.current_us;
    const bool far = s.have_current && position_us > s.current_us + SEEK_AHEAD_US;
    if (!s.have_current || behind || far) {
        // A container that seeks by its bytes (MPEG) may land after the
        // position: then a while before it, and at last at the start.
        for (const int64_t target : {position_us, position_us - SEEK_AHEAD_US, int64_t(0)}) {
            if (target < 0 && target != position_us) continue;
            if (!seek(s, target, error)) return false;
            if (!take_first_frame(s, error)) return false;
            if (s.current_us <= position_us || target == 0) break;
        }
    }
    for (;;) {
        if (s.have_current && s.have_pending && s.pending_us > position_us) return true;
        if (s.have_pending) {
            std::swap(s.current, s.pending);
            s.current_in_picture = false;
            s.current_us = s.pending_us;
            s.have_current = true;
            s.have_pending = false;
            continue;
        }
        if (s.at_end) return true;
        const int got = decode_next(s, s.pending, error);
        if (got < 0) return false;
        if (got == 0) {
            s.at_end = true;
            continue;
        }
        s.pending_us = frame_us(s, s.pending, s.current_us, true);
        s.have_pending = true;
    }
}

}  // namespace

namespace {

// The board's frame is a 4:3 picture of 512 x 486 pixels, as an analog
// picture fills a digitizer's frame. A source of another shape keeps its
// shape: a wider one gets black bands above and below, a taller one at the
// sides. Its colours are cut from eight bits to the board's five.
void put_into_frame(VideoSource& s, const AVFrame* frame)
{
    Av& a = av();
    if (frame->width <= 0 || frame->height <= 0) return;
    AVRational sar = frame->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0) sar = s.format->streams[s.stream]->codecpar->sample_aspect_ratio;
    const double pixel_aspect = sar.num > 0 && sar.den > 0 ? double(sar.num) / sar.den : 1.0;
    const bool sideways = s.rotation & 1;
    const double stored_aspect = frame->width * pixel_aspect / frame->height;
    const double aspect = sideways ? 1.0 / stored_aspect : stored_aspect;
    int width = VIDEO_FRAME_COLUMNS, height = VIDEO_FRAME_ROWS;   // the picture's box in the frame
    if (std::fabs(aspect - 4.0 / 3.0) > 0.01) {
        if (aspect > 4.0 / 3.0) height = std::clamp(int(std::lround(VIDEO_FRAME_ROWS * (4.0 / 3.0) / aspect)), 2, VIDEO_FRAME_ROWS);
        else width = std::clamp(int(std::lround(VIDEO_FRAME_COLUMNS * aspect * 3.0 / 4.0)), 2, VIDEO_FRAME_COLUMNS);
    }
    // Scaled as stored, then turned into the box.
    const int scaled_w = sideways ? height : width, scaled_h = sideways ? width : height;
    s.scaler = a.sws_getCachedContext(s.scaler, frame->width, frame->height, AVPixelFormat(frame->format), scaled_w, scaled_h,
                                      AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!s.scaler) {
        report(s, "its pictures cannot be scaled (pixel format " + std::to_string(frame->format) + ")");
        return;
    }
    // The colour matrix and range the stream says it has (BT.601 when it says nothing).
    const int matrix = frame->colorspace == AVCOL_SPC_BT709 || frame->colorspace == AVCOL_SPC_FCC ||
                               frame->colorspace == AVCOL_SPC_SMPTE240M || frame->colorspace == AVCOL_SPC_BT2020_NCL
                           ? frame->colorspace
                           : SWS_CS_DEFAULT;
    a.sws_setColorspaceDetails(s.scaler, a.sws_getCoefficients(matrix), frame->color_range == AVCOL_RANGE_JPEG,
                               a.sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    s.rgb.resize(size_t(width) * height * 3);
    uint8_t* planes[4] = {s.rgb.data(), nullptr, nullptr, nullptr};
    int strides[4] = {scaled_w * 3, 0, 0, 0};
    if (a.sws_scale(s.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) != scaled_h) {
        report(s, "a picture of it cannot be scaled");
        return;
    }
    const int left = (VIDEO_FRAME_COLUMNS - width) / 2, top = (VIDEO_FRAME_ROWS - height) / 2;
    std::fill(s.picture.begin(), s.picture.end(), 0);
    // Box pixel (x, y) comes from scaled pixel (sx, sy) after the turn.
    const auto from = [&](int x, int y) -> const uint8_t* {
        int sx = x, sy = y;
        switch (s.rotation) {
        case 1: sx = y, sy = scaled_h - 1 - x; break;                   // a quarter turn clockwise
        case 2: sx = scaled_w - 1 - x, sy = scaled_h - 1 - y; break;   // upside down
        case 3: sx = scaled_w - 1 - y, sy = x; break;                   // a quarter turn back
        default: break;
        }
        return &s.rgb[(size_t(sy) * scaled_w + sx) * 3];
    };
    for (int y = 0; y < height; ++y) {
        uint16_t* out = &s.picture[size_t(top + y) * VIDEO_FRAME_COLUMNS + left];
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = from(x, y);
            out[x] = uint16_t((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | p[2] >> 3);
        }
    }
}

// `current` into the frame, unless it is there already: the board takes
// frames more often than most films change theirs.
void show_current(VideoSource& s)
{
    if (s.current_in_picture) return;
    put_into_frame(s, s.current);
    s.current_in_picture = true;
}

void play_file(VideoSource& s, uint64_t time_us)
{
    std::string error;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const uint64_t at = s.start_us + time_us;
        const int64_t position = int64_t(s.length_us ? at % s.length_us : at);
        if (!advance_to(s, position, error)) {
            report(s, error);
            return;
        }
        if (s.at_end && position > s.current_us + int64_t(s.frame_interval_us) + TRUNCATION_SLACK_US) {
            if (s.length_us == 0) {
                // No length in the file: its last frame ends it, and the position is taken again within it.
                s.length_us = uint64_t(std::max<int64_t>(s.current_us, 0)) + s.frame_interval_us;
                continue;
            }
            report(s, "the video breaks off at " + video_time_text(uint64_t(std::max<int64_t>(s.current_us, 0))) + " of its " +
                          video_time_text(s.length_us));
            show_current(s);
            return;
        }
        s.shown_us = uint64_t(std::max<int64_t>(position, 0));
        show_current(s);
        return;
    }
}

// The newest frame the camera has delivered since the last look; the last
// one stays while it delivers nothing.
void play_camera(VideoSource& s)
{
    std::string error;
    bool got = false;
    for (int frames = 0; frames < 64; ++frames) {   // what a driver's queue can hold
        // Into the spare frame: a look that finds nothing new clears the frame it was given.
        const int r = decode_next(s, s.pending, error);
        if (r < 0) {
            report(s, error);
            return;
        }
        if (r == 0) break;
        std::swap(s.current, s.pending);
        got = true;
    }
    const uint64_t now = host_microseconds();
    if (got) {
        s.camera_since_us = now;
        s.camera_has_shown = true;
        put_into_frame(s, s.current);
    } else if (now - s.camera_since_us >= VIDEO_CAMERA_SILENCE_US) {
        report(s, std::string("the camera has delivered no picture ") + (s.camera_has_shown ? "for" : "in") + " 5 seconds");
    }
}

}  // namespace

const uint16_t* video_source_frame(VideoSource& s, uint64_t time_us)
{
    if (!s.fault.empty()) return s.picture.data();
    if (!s.opened) {
        s.opened = true;
        if (!open_source(s)) return s.picture.data();
    }
    if (s.kind == VideoSourceKind::camera) play_camera(s);
    else play_file(s, time_us);
    return s.picture.data();
}

std::string video_time_text(uint64_t us)
{
    const uint64_t tenths = us / 100'000;
    const uint64_t seconds = tenths / 10, minutes = seconds / 60, hours = minutes / 60;
    char text[48];
    if (hours) std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%llu", (unsigned long long)hours,
                             (unsigned long long)(minutes % 60), (unsigned long long)(seconds % 60), (unsigned long long)(tenths % 10));
    else std::snprintf(text, sizeof text, "%llu:%02llu.%llu", (unsigned long long)minutes, (unsigned long long)(seconds % 60),
                       (unsigned long long)(tenths % 10));
    return text;
}

std::string video_source_caption(const VideoSource& s)
{
    if (s.kind == VideoSourceKind::camera) return "camera " + s.path + (s.fault.empty() ? "" : " (stopped)");
    std::string text = s.name + " " + video_time_text(s.shown_us);
    if (s.length_us) text += " of " + video_time_text(s.length_us);
    return s.fault.empty() ? text : text + " (stopped)";
}

const std::string& video_source_fault(const VideoSource& s) { return s.fault; }
