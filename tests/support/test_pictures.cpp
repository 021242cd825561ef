/*
 * Builds an 18-byte TARGA header, then appends each pixel as blue, green and red bytes.
 */
#include "test_pictures.h"

std::string targa_ramp(int width, int height)
{
    std::string t(18, '\0');
    t[2] = 2;   // uncompressed true colour
    // Sizes are stored low byte first: width 320 gives 0x40, 0x01.
    t[12] = char(width & 0xFF);
    t[13] = char(width >> 8);
    t[14] = char(height & 0xFF);
    t[15] = char(height >> 8);
    t[16] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            t += char(x * 255 / width);                      // blue
            t += char(y * 255 / height);                     // green
            t += char((x + y) * 127 / (width + height));     // red
        }
    return t;
}
