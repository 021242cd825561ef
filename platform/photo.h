// Photos (PNG, JPEG, WebP, HEIC and AVIF) seen as the pictures the program
// reads: a 24-bit uncompressed TARGA file, bottom row first, made from the
// photo upright (its EXIF orientation applied), in sRGB (its colour profile
// converted), transparent parts over black. Each format is decoded by its
// reference library, loaded when the first photo of that format is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class PhotoFormat { none, png, jpeg, webp, heif };

// The bytes a file must start with to be told apart.
constexpr size_t PHOTO_SIGNATURE_BYTES = 12;
// The format a file's first bytes say it is (none for anything else, TARGA included).
PhotoFormat photo_format(const uint8_t* head, size_t size);
const char* photo_format_name(PhotoFormat format);

// What a photo may be, checked from its header before anything is decoded:
// sides of up to 32,767 pixels (the program's coordinates are 16-bit) and a
// TARGA of at most 256 MiB, the work file's limit.
struct PhotoLimits {
    uint32_t largest_side = 32767;
    uint64_t largest_targa = uint64_t(256) << 20;
};

// A photo being served as a TARGA file. The header is made when the photo
// is opened; the pixels are decoded into the TARGA in the run's private work
// file when first needed, a large JPEG of one scan having the lower half
// of its rows decoded meanwhile on a thread of its own, from the open on. A
// later open of the same file (the same device, inode, size and
// modification time) takes the picture the open before it began.
struct PhotoTarga;
struct PhotoTargaDeleter { void operator()(PhotoTarga*) const; };
using PhotoTargaPointer = std::unique_ptr<PhotoTarga, PhotoTargaDeleter>;

constexpr size_t PHOTO_TARGA_HEADER_BYTES = 18;

enum class PhotoOpen { not_a_photo, opened, refused };
// For the open host file `source` (read from its start; the descriptor is
// the photo's from then on when it is one): when it is a photo, a
// descriptor of the work file holding the TARGA (its 18-byte header at
// once, its rows once complete) in `targa_fd`, the caller's to close.
// Refused, with `why`: a header that is cut short, broken, or beyond
// `limits`.
PhotoOpen photo_targa_open(int source, const std::string& shown_name, const PhotoLimits& limits,
                           PhotoTargaPointer& photo, int& targa_fd, std::string& why);
// The pixels in the TARGA: waits for the decoder, or decodes them (once;
// later calls do nothing). The file then holds every row; those a photo
// that ends early or cannot be decoded to its end does not give are
// black, `photo_rows_missing` counts them and `photo_trouble` says why.
void photo_targa_complete(PhotoTarga& photo);
// What stopped the decoding before the end, "" when nothing did.
const std::string& photo_trouble(const PhotoTarga& photo);
// Rows of the TARGA the decoder did not give (0 for a quarter-turned photo,
// whose missing part is columns).
uint32_t photo_rows_missing(const PhotoTarga& photo);
// Stops every decoder still running and lets the last photo's picture go:
// for a new machine and at the end of the run.
void photo_targa_forget_all();

// The whole TARGA file of a photo held in memory (the board's picture
// source, the fuzz targets). False with `why` when it cannot be made; a
// photo cut short gives what it holds.
bool photo_to_targa(const uint8_t* data, size_t size, const PhotoLimits& limits, std::vector<uint8_t>& targa,
                    std::string& why, std::string* trouble = nullptr);
