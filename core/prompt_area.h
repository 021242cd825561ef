// The corner of the graphics screen that a one-line prompt covers ("Abort
// or Save? (A/S)" during a conversion, or a question over a finished
// picture), kept while the prompt is up and put back afterwards. Hercules
// keeps its whole page, because its prompt goes through a text mode.
#pragma once

enum class PromptSave { hercules_page, dots, image, none };

// Saves the area for the current display_mode and says how it was kept
// (none: the image did not fit the buffer, nothing will be put back).
PromptSave save_prompt_area();
// Puts back what save_prompt_area kept; for Hercules it enters the mode again first.
void restore_prompt_area(PromptSave saved);
