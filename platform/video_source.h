// Moving pictures for the VISION 16 board's video input: a video file of any
// container and codec FFmpeg reads, or a V4L2 capture device (a webcam).
// The board asks for the picture at a moment of its video; the source gives
// it as colour words already fitted into the board's 512 x 486 frame.
//
// FFmpeg's libraries (libavformat, libavcodec, libswscale, libavutil, and
// libavdevice for a camera) are loaded when the board first takes a frame:
// a run that never shows the board's video loads none of them.
//
// Time. A file's frame at position p is the last frame whose presentation
// time is at or before p, p counted from the file's first frame and taken
// modulo its length, so the video loops; the same p always gives the same
// frame, however the source got there. A camera gives its newest frame.
//
// Faults found once the source plays (a file that FFmpeg cannot open or
// decode, a stream that breaks off, a busy camera, a camera silent for
// VIDEO_CAMERA_SILENCE_US) are said once on standard error; the frame keeps
// the last good picture (black before the first) and the source stays still.
#pragma once

#include <cstdint>
#include <string>

enum class VideoSourceKind { file, camera };

constexpr int VIDEO_FRAME_COLUMNS = 512;
constexpr int VIDEO_FRAME_ROWS = 486;
constexpr uint64_t VIDEO_CAMERA_SILENCE_US = 5'000'000;

// What PAVO_VIDEO names, checked without any library: false when `path` is
// no video (a still picture, or nothing the board can use: its reader says
// why). True when it is a video file or a capture device; then `error` is
// empty when it can be played, else it says why not (a missing device, a
// file that names itself a video but does not begin as one).
bool video_source_recognise(const std::string& path, VideoSourceKind& kind, std::string& error);

struct VideoSource;
void video_source_destroy(VideoSource* source);
// Owns a source (move-only). <memory> is kept out of this header: it brings
// POSIX names into every file that includes it.
class VideoSourcePointer {
public:
    VideoSourcePointer() = default;
    explicit VideoSourcePointer(VideoSource* source) : source_(source) {}
    VideoSourcePointer(VideoSourcePointer&& other) noexcept : source_(other.source_) { other.source_ = nullptr; }
    VideoSourcePointer& operator=(VideoSourcePointer&& other) noexcept
    {
        if (this != &other) {
            reset();
            source_ = other.source_;
            other.source_ = nullptr;
        }
        return *this;
    }
    VideoSourcePointer(const VideoSourcePointer&) = delete;
    VideoSourcePointer& operator=(const VideoSourcePointer&) = delete;
    ~VideoSourcePointer() { reset(); }
    void reset()
    {
        video_source_destroy(source_);
        source_ = nullptr;
    }
    VideoSource& operator*() const { return *source_; }
    VideoSource* get() const { return source_; }
    explicit operator bool() const { return source_ != nullptr; }

private:
    VideoSource* source_ = nullptr;
};

// A source that will play `path` from `start_us` into its video (a file; a
// camera has no position). Nothing is opened until the first frame.
VideoSourcePointer video_source_create(const std::string& path, VideoSourceKind kind, uint64_t start_us);

// The picture at `time_us` of the board's clock: 512 x 486 colour words (red
// 14..10, green 9..5, blue 4..0), top row first. Valid until the next call.
const uint16_t* video_source_frame(VideoSource& source, uint64_t time_us);

// What the board's monitor says about the source: its name and, for a file,
// where the shown frame is and the video's length ("clip.mp4 0:03.2 of 0:10.0").
std::string video_source_caption(const VideoSource& source);
// The fault said on standard error, "" while the source plays.
const std::string& video_source_fault(const VideoSource& source);

// Position and length as the caption writes them: M:SS.s, or H:MM:SS.s.
std::string video_time_text(uint64_t us);
