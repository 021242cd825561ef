#include "core/prompt_area.h"

#include "core/settings.h"
#include "display/display_modes.h"
#include "platform/gfxlib.h"
#include "platform/machine.h"

#include <cstdint>

namespace {


constexpr size_t PROMPT_SAVE_BYTES = HERCULES_PAGE_BYTES;      // a whole Hercules page
constexpr int PROMPT_DOTS_WIDE = 240, PROMPT_DOTS_HIGH = 20;   // 800x600: read back dot by dot
constexpr int PROMPT_IMAGE_X1 = 240, PROMPT_IMAGE_Y1 = 40;     // other modes: one image
uint8_t prompt_save_buffer[PROMPT_SAVE_BYTES];

}  // namespace

PromptSave save_prompt_area()
{
    const PromptKeep keep = current_mode().prompt;
    if (keep == PromptKeep::HERCULES_PAGE) {
        mem_read_block(HERCULES_SEGMENT, 0, prompt_save_buffer, PROMPT_SAVE_BYTES);
        return PromptSave::hercules_page;
    }
    if (keep == PromptKeep::DOTS) {
        for (int y = 0; y < PROMPT_DOTS_HIGH; ++y)
            read_dot_row(int16_t(y), PROMPT_DOTS_WIDE, prompt_save_buffer + y * PROMPT_DOTS_WIDE);
        return PromptSave::dots;
    }
    // On the Super VGA chips a pixel write selects the bank that holds the
    // top-left corner, which the image copy then reads.
    put_pixel(0, 0, 0);
    if (!gfx_get_image(0, 0, PROMPT_IMAGE_X1, PROMPT_IMAGE_Y1, prompt_save_buffer, PROMPT_SAVE_BYTES))
        return PromptSave::none;
    return PromptSave::image;
}

void restore_prompt_area(PromptSave saved)
{
    switch (saved) {
    case PromptSave::hercules_page:
        set_display_mode();   // display_mode is Hercules
        mem_write_block(HERCULES_SEGMENT, 0, prompt_save_buffer, PROMPT_SAVE_BYTES);
        break;
    case PromptSave::dots:
        for (int y = 0; y < PROMPT_DOTS_HIGH; ++y)
            for (int x = 0; x < PROMPT_DOTS_WIDE; ++x)
                put_pixel(int16_t(x), int16_t(y), prompt_save_buffer[y * PROMPT_DOTS_WIDE + x]);
        break;
    case PromptSave::image:
        put_pixel(0, 0, 0);
        gfx_put_image(0, 0, prompt_save_buffer);
        break;
    case PromptSave::none:
        break;
    }
}
