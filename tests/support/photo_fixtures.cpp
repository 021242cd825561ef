/*
 * Makes test photos in memory and runs them through libpng, libjpeg and libwebp, passing encoded
 * files around as byte strings. A typical path starts with photo_pattern, goes through encode_jpeg
 * or encode_webp and back through the matching decode function, and ends in targa_of, which writes
 * the decoded pixels in a plain format. PNG input comes as raw samples in a PngPicture instead, so
 * that palettes and depths below 8 bits can be expressed. exif_block supplies the bytes for the
 * encoders' exif fields, and upright computes the picture expected for the same orientation. The
 * functions share no state.
 */
#include "photo_fixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

RgbPicture photo_pattern(int width, int height)
{
    RgbPicture p{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* c = p.at(x, y);
            // The ramp ends on exactly 255 in the last column: width 5 gives 0, 63, 127, 191, 255.
            // The max keeps a picture one pixel wide from dividing by zero.
            c[0] = uint8_t(x * 255 / std::max(width - 1, 1));
            c[1] = uint8_t(y * 255 / std::max(height - 1, 1));
            // Squares of 4 x 4 pixels alternate between a flat 230 and a diagonal ramp that wraps
            // modulo 256: at x 40, y 0 the square is even and 280 becomes 24.
            c[2] = uint8_t(((x / 4 + y / 4) % 2) ? 230 : (x + y) * 7);
        }
    return p;
}

std::string targa_of(const RgbPicture& p)
{
    // The 18-byte header starts as zeros, so only the fields that differ are set. Sizes are
    // little-endian: width 300 is stored as 44, 1. The last byte stays 0, which means rows run
    // from the bottom up, as the loop below writes them.
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = char(p.width & 0xFF);
    t[13] = char(p.width >> 8);
    t[14] = char(p.height & 0xFF);
    t[15] = char(p.height >> 8);
    t[16] = 24;
    for (int y = p.height - 1; y >= 0; --y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c = p.at(x, y);
            // TARGA stores blue first, so red and blue change places.
            t += {char(c[2]), char(c[1]), char(c[0])};
        }
    return t;
}

RgbPicture upright(const RgbPicture& s, int o)
{
    // Orientations 5 to 8 exchange rows and columns, so width and height swap while the pixel
    // count stays the same.
    const bool turned = o >= 5;
    RgbPicture u{turned ? s.height : s.width, turned ? s.width : s.height, {}};
    u.rgb.resize(s.rgb.size());
    for (int y = 0; y < u.height; ++y)
        for (int x = 0; x < u.width; ++x) {
            // The loop walks the upright picture and looks up the stored pixel for each place, so
            // no place is left unfilled. With orientation 6 a stored 3 x 2 picture becomes 2 x 3,
            // and its top-left pixel comes from stored column 0, row 1, the bottom-left.
            int sx = x, sy = y;
            switch (o) {
            case 2: sx = s.width - 1 - x; break;
            case 3: sx = s.width - 1 - x; sy = s.height - 1 - y; break;
            case 4: sy = s.height - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = s.height - 1 - x; break;
            case 7: sx = s.width - 1 - y; sy = s.height - 1 - x; break;
            case 8: sx = s.width - 1 - y; sy = x; break;
            default: break;
            }
            std::memcpy(u.at(x, y), s.at(sx, sy), 3);
        }
    return u;
}

std::string exif_block(int orientation, bool big_endian)
{
    auto u16 = [&](unsigned v) {
        return big_endian ? std::string{char(v >> 8), char(v & 0xFF)} : std::string{char(v & 0xFF), char(v >> 8)};
    };
    auto u32 = [&](unsigned v) { return big_endian ? u16(v >> 16) + u16(v & 0xFFFF) : u16(v & 0xFFFF) + u16(v >> 16); };
    std::string t = big_endian ? "MM" : "II";
    // The header takes 8 bytes, so offset 8 puts the directory right behind it; the directory has
    // two entries of 12 bytes each.
    t += u16(42) + u32(8) + u16(2);
    t += u16(0x011A) + u16(5) + u32(1) + u32(0);   // another tag first (XResolution), as cameras write
    // A 16-bit value sits in the first two bytes of the 4-byte value field in either byte order,
    // so the padding follows it.
    t += u16(0x0112) + u16(3) + u32(1) + u16(unsigned(orientation)) + u16(0);
    // A zero offset ends the chain of directories.
    t += u32(0);
    return t;
}

namespace {

// libpng calls this with each piece of output; the io pointer is the string that encode_png
// registered.
void png_write_to_string(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

int channels_of(int colour_type)
{
    switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    // A palette pixel is a single index, whatever colours the palette holds.
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
    }
}

}  // namespace

std::string encode_png(const PngPicture& p)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, where the structs are released and the failure
    // becomes an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the test picture");
    }
    png_set_write_fn(png, &out, png_write_to_string, nullptr);
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), p.bit_depth, p.colour_type,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Only whole triples count: 7 palette bytes give 2 entries.
    for (size_t i = 0; i + 2 < p.palette.size(); i += 3) palette.push_back({p.palette[i], p.palette[i + 1], p.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!p.transparency.empty())
        png_set_tRNS(png, info, const_cast<png_bytep>(p.transparency.data()), int(p.transparency.size()), nullptr);
    if (!p.exif.empty()) png_set_eXIf_1(png, info, png_uint_32(p.exif.size()), reinterpret_cast<png_bytep>(const_cast<char*>(p.exif.data())));
    if (!p.icc.empty())
        png_set_iCCP(png, info, "test profile", 0, p.icc.data(), png_uint_32(p.icc.size()));
    // This writes the header and the chunks set so far, so the palette, transparency, EXIF and
    // profile must be set before it.
    png_write_info(png, info);
    const int channels = channels_of(p.colour_type);
    const size_t per_row = size_t(p.width) * size_t(channels);
    std::vector<std::vector<uint8_t>> rows(size_t(p.height));
    for (int y = 0; y < p.height; ++y) {
        std::vector<uint8_t>& row = rows[size_t(y)];
        // Rows are rounded up to whole bytes: 3 samples of 4 bits take 2 bytes. The zero fill
        // matters because small samples are ORed in.
        row.assign((per_row * size_t(p.bit_depth) + 7) / 8, 0);
        for (size_t i = 0; i < per_row; ++i) {
            const uint32_t v = p.samples[size_t(y) * per_row + i];
            if (p.bit_depth == 16) {
                // PNG stores 16-bit samples high byte first.
                row[2 * i] = uint8_t(v >> 8);
                row[2 * i + 1] = uint8_t(v);
            } else if (p.bit_depth == 8) {
                row[i] = uint8_t(v);
            } else {
                const size_t bit = i * size_t(p.bit_depth);
                // Samples fill a byte from its high bits down: at 2 bits, sample 1 starts at bit 2
                // and is shifted left by 4. A sample too large for the depth would spill into its
                // neighbours.
                row[bit / 8] |= uint8_t(v << (8 - p.bit_depth - bit % 8));
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    // Takes the whole picture at once because interlacing goes over the rows in several passes.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string encode_jpeg(const RgbPicture& p, const JpegOptions& o)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(p.width);
    c.image_height = JDIMENSION(p.height);
    const bool cmyk = o.kind == JpegOptions::cmyk || o.kind == JpegOptions::cmyk_inverted;
    c.input_components = o.kind == JpegOptions::grey ? 1 : cmyk ? 4 : 3;
    c.in_color_space = o.kind == JpegOptions::grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so it is set first; they also overwrite sampling and
    // marker settings, so the changes below come after.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, o.quality, TRUE);
    if (o.kind == JpegOptions::rgb) {
        c.comp_info[0].h_samp_factor = o.h_sampling;
        c.comp_info[0].v_samp_factor = o.v_sampling;
    }
    // libjpeg's default for CMYK writes the Adobe marker. It is kept only for inverted inks,
    // because decode_jpeg_pixels takes the marker as the sign of inversion.
    if (cmyk) c.write_Adobe_marker = o.kind == JpegOptions::cmyk_inverted;
    if (o.progressive) jpeg_simple_progression(&c);
    c.restart_in_rows = o.restart_rows;
    jpeg_start_compress(&c, TRUE);
    if (!o.exif.empty()) {
        // The explicit length keeps the two zero bytes, which would otherwise end the literal
        // early.
        const std::string app1 = std::string("Exif\0\0", 6) + o.exif;
        // Extra markers must go between jpeg_start_compress and the first scanline.
        jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(app1.data()), unsigned(app1.size()));
    }
    if (!o.icc.empty()) jpeg_write_icc_profile(&c, o.icc.data(), unsigned(o.icc.size()));
    std::vector<uint8_t> row(size_t(p.width) * size_t(c.input_components));
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* v = p.at(x, y);
            if (o.kind == JpegOptions::grey) {
                row[size_t(x)] = uint8_t((v[0] + v[1] + v[2]) / 3);
            } else if (cmyk) {
                // The complement as inks, no black; Adobe's files store each ink inverted.
                const bool inverted = o.kind == JpegOptions::cmyk_inverted;
                // Red 200 is ink 55, stored as 55 or, inverted, as 200 again.
                for (int k = 0; k < 3; ++k) row[size_t(x) * 4 + size_t(k)] = inverted ? v[k] : uint8_t(255 - v[k]);
                row[size_t(x) * 4 + 3] = inverted ? 255 : 0;
            } else {
                std::memcpy(&row[size_t(x) * 3], v, 3);
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // libjpeg may replace the buffer as it grows, and the final pointer and size are set only by
    // jpeg_finish_compress. The memory comes from malloc, hence the free.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

RgbPicture decode_jpeg_pixels(const std::string& jpeg)
{
    jpeg_decompress_struct d{};
    jpeg_error_mgr errors{};
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&d, TRUE);
    const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
    // libjpeg turns YCCK into CMYK but not into RGB, so four-ink files are converted by hand
    // below.
    d.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&d);
    RgbPicture p{int(d.output_width), int(d.output_height), {}};
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    std::vector<uint8_t> row(size_t(p.width) * size_t(d.output_components));
    for (int y = 0; y < p.height; ++y) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        for (int x = 0; x < p.width; ++x) {
            uint8_t* c = p.at(x, y);
            if (!cmyk) {
                std::memcpy(c, &row[size_t(x) * 3], 3);
                continue;
            }
            const uint8_t* ink = &row[size_t(x) * 4];
            const unsigned k = d.saw_Adobe_marker ? ink[3] : 255u - ink[3];
            // Both branches first reach lightness, 255 minus ink, then scale it by the lightness
            // of black. A plain ink of 55 without black gives (200 * 255 + 127) / 255 = 200.
            for (int i = 0; i < 3; ++i) c[i] = uint8_t(((d.saw_Adobe_marker ? ink[i] : 255u - ink[i]) * k + 127) / 255);
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return p;
}

std::string encode_webp(const RgbPicture& p, bool lossless, const std::vector<uint8_t>& alpha)
{
    uint8_t* out = nullptr;
    size_t size = 0;
    if (alpha.empty()) {
        size = lossless ? WebPEncodeLosslessRGB(p.rgb.data(), p.width, p.height, p.width * 3, &out)
                        : WebPEncodeRGB(p.rgb.data(), p.width, p.height, p.width * 3, 80, &out);
    } else {
        std::vector<uint8_t> rgba;
        // alpha needs one byte for each pixel, since its length decides how many pixels are
        // copied.
        for (size_t i = 0; i < alpha.size(); ++i) {
            rgba.insert(rgba.end(), p.rgb.begin() + long(3 * i), p.rgb.begin() + long(3 * i + 3));
            rgba.push_back(alpha[i]);
        }
        size = lossless ? WebPEncodeLosslessRGBA(rgba.data(), p.width, p.height, p.width * 4, &out)
                        : WebPEncodeRGBA(rgba.data(), p.width, p.height, p.width * 4, 80, &out);
    }
    std::string s(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return s;
}

RgbPicture decode_webp_pixels(const std::string& webp)
{
    int width = 0, height = 0;
    uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(webp.data()), webp.size(), &width, &height);
    RgbPicture p{width, height, {}};
    // When decoding fails the pointer is null and the picture comes back without pixel bytes.
    // Colours are not premultiplied, so alpha is applied here: 200 at alpha 128 gives 100.
    for (int i = 0; rgba && i < width * height; ++i)
        for (int k = 0; k < 3; ++k) p.rgb.push_back(over_black_value(rgba[4 * i + k], rgba[4 * i + 3]));
    WebPFree(rgba);
    return p;
}
