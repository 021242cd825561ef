// Draws the bundled sample picture: a lake landscape at sunset, 512 x 486
// (the digitizer board's frame), 24-bit uncompressed TARGA, bottom row first.
// Smooth gradients, hard edges and fine texture, so every display mode and
// reduction has something to show. Given a width and height, it draws the
// same scene at that size (the benchmarks' photographs); the default size
// gives the bundled sample byte for byte.
//
//   make_sample OUTPUT.TGA [WIDTH HEIGHT]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int WIDTH = 512;
constexpr int HEIGHT = 486;
constexpr int HORIZON = 300;   // rows from the top

struct Colour {
    double r, g, b;
};

Colour mix(Colour a, Colour b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Value noise: a fixed lattice of pseudo-random values, smoothly interpolated.
double lattice(int x, int y)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

double smooth_noise(double x, double y)
{
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = lattice(xi, yi) + (lattice(xi + 1, yi) - lattice(xi, yi)) * sx;
    const double bottom = lattice(xi, yi + 1) + (lattice(xi + 1, yi + 1) - lattice(xi, yi + 1)) * sx;
    return top + (bottom - top) * sy;
}

double fractal(double x, double y)
{
    double sum = 0, amplitude = 0.5, frequency = 1;
    for (int octave = 0; octave < 5; ++octave) {
        sum += amplitude * smooth_noise(x * frequency, y * frequency);
        amplitude *= 0.5;
        frequency *= 2;
    }
    return sum;
}

Colour sky(double x, double y)
{
    const Colour zenith{30, 40, 120}, middle{200, 90, 120}, horizon{255, 190, 90};
    const double t = y / HORIZON;
    Colour c = t < 0.6 ? mix(zenith, middle, t / 0.6) : mix(middle, horizon, (t - 0.6) / 0.4);
    // Sun with a glow.
    const double dx = x - 340, dy = y - 235;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d < 34) return mix(Colour{255, 250, 210}, Colour{255, 220, 120}, d / 34);
    c = mix(c, Colour{255, 230, 150}, 0.6 * std::exp(-(d - 34) / 40));
    // Streaks of cloud.
    const double cloud = fractal(x / 90.0, y / 18.0);
    if (cloud > 0.55) c = mix(c, Colour{250, 150, 160}, (cloud - 0.55) * 2.2);
    return c;
}

double mountain_top(double x) { return 205 + 55 * fractal(x / 120.0, 3.7) - 25 * std::sin(x / 70.0); }
double hill_top(double x) { return 262 + 30 * fractal(x / 60.0, 9.1) + 12 * std::cos(x / 45.0); }

// The land above the water line, or false for sky.
bool land(double x, double y, Colour& c)
{
    if (y >= hill_top(x)) {
        const double shade = fractal(x / 14.0, y / 8.0);
        c = mix(Colour{30, 110, 40}, Colour{120, 170, 50}, shade);
        c = mix(c, Colour{20, 50, 30}, (y - hill_top(x)) / 60);
        return true;
    }
    if (y >= mountain_top(x)) {
        const double shade = fractal(x / 25.0, y / 25.0);
        c = mix(Colour{90, 60, 130}, Colour{150, 110, 170}, shade);
        if (y < mountain_top(x) + 8) c = mix(c, Colour{240, 235, 250}, 0.7);   // snow line
        return true;
    }
    return false;
}

Colour scene(double x, double y)
{
    Colour c;
    if (y < HORIZON) {
        if (land(x, y, c)) return c;
        return sky(x, y);
    }
    // The lake mirrors the scene, rippled and darkened with depth.
    const double depth = (y - HORIZON) / double(HEIGHT - HORIZON);
    const double ripple = 6 * std::sin(y / 2.5 + 3 * smooth_noise(x / 30.0, y / 6.0)) * depth;
    const double mx = x + ripple, my = 2 * HORIZON - y;
    Colour mirrored = (my > 0 && land(mx, my, c)) ? c : sky(mx, std::max(0.0, my));
    c = mix(mirrored, Colour{10, 30, 70}, 0.25 + 0.5 * depth);
    // A red sailing boat with a white sail.
    const double bx = x - 150, by = y - 335;
    if (by > 0 && by < 12 && std::fabs(bx) < 40 - by) return {190, 30, 30};
    if (by <= 0 && by > -60 && bx > -2 && bx < 30 + by / 2.2) return {245, 245, 240};
    // Yellow and magenta flowers along the near shore.
    if (y > 440) {
        const double f = smooth_noise(x / 6.0, y / 6.0);
        if (f > 0.78) return lattice(int(x / 6), int(y / 6)) > 0.5 ? Colour{250, 220, 40} : Colour{220, 40, 160};
        c = mix(Colour{40, 120, 30}, Colour{90, 160, 60}, f);
    }
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    int width = WIDTH, height = HEIGHT;
    if (argc == 4) {
        width = std::atoi(argv[2]);
        height = std::atoi(argv[3]);
    }
    if ((argc != 2 && argc != 4) || width < 1 || width > 65535 || height < 1 || height > 65535) {
        std::fprintf(stderr, "usage: make_sample OUTPUT.TGA [WIDTH HEIGHT]\n");
        return 2;
    }
    // The scene is drawn in the sample's own coordinates.
    const double x_scale = double(WIDTH) / width, y_scale = double(HEIGHT) / height;
    // 18-byte header: no image id, no colour map, type 2 (true colour), 24 bits, origin bottom left.
    uint8_t header[18] = {};
    header[2] = 2;
    header[12] = uint8_t(width & 0xFF);
    header[13] = uint8_t(width >> 8);
    header[14] = uint8_t(height & 0xFF);
    header[15] = uint8_t(height >> 8);
    header[16] = 24;
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(width) * size_t(height) * 3);
    for (int row = height - 1; row >= 0; --row) {
        for (int x = 0; x < width; ++x) {
            const Colour c = scene(x * x_scale, row * y_scale);
            pixels.push_back(uint8_t(std::clamp(c.b, 0.0, 255.0)));
            pixels.push_back(uint8_t(std::clamp(c.g, 0.0, 255.0)));
            pixels.push_back(uint8_t(std::clamp(c.r, 0.0, 255.0)));
        }
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header &&
                    std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
    if (std::fclose(f) != 0 || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
