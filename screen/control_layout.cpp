#include "screen/control_layout.h"

const ControlLayout control_layout = {
    .picture_path = {5, 1, 5, 29},
    .picture_list = {8, 6, 16, 19},
    .scroll_column = {8, 21, 16, 23},
    .scroll_up = {8, 21, 8, 23},
    .scroll_down = {16, 21, 16, 23},
    .typed_name = {19, 6, 19, 19},
    .output_name = {23, 1, 23, 45},
    .mode_buttons = {{
        {5, 50, 5, 58},     // 0 CGA 320x200
        {5, 60, 5, 71},     // 1 CGA 640x200-BW
        {7, 50, 7, 58},     // 2 EGA 320x200
        {7, 60, 7, 68},     // 3 EGA 640x200
        {7, 70, 7, 78},     // 4 EGA 640x350
        {9, 50, 9, 62},     // 5 VGA 320x200x256
        {9, 65, 9, 76},     // 6 VGA 640x480x16
        {11, 50, 11, 58},   // 7 VGA+ 640x400
        {11, 60, 11, 68},   // 8 VGA+ 640x480
        {11, 70, 11, 78},   // 9 VGA+ 800x600
        {5, 73, 5, 78},     // 10 Hercules, on the CGA row
    }},
    .expanded_vga = {9, 28, 10, 39},
    .output_type = {13, 28, 14, 38},
    .brightness = {14, 50, 14, 76},
    .shuffle = {16, 28, 17, 38},
    .pattern = {18, 50, 18, 62},
    .diffusion = {18, 74, 18, 79},
    .palette_option = {19, 28, 20, 38},
    .zoom = {20, 50, 20, 62},
    .spot_meter = {20, 64, 20, 76},
    .crop = {22, 50, 22, 57},
    .grab = {22, 59, 22, 67},
    .go = {22, 69, 22, 76},
    .shell = {24, 50, 24, 57},
    .help = {24, 59, 24, 67},
    .exit = {24, 69, 24, 76},
};
