#include "output/output_formats.h"

#include "display/mode_table.h"
#include "output/gif_writer.h"
#include "output/pcx_output.h"
#include "output/pik_writer.h"
#include "platform/dos.h"
#include "platform/winlib.h"

namespace {

// The modes the mode table keeps as one block of display memory have their
// own PIK layout; the others are saved plane by plane or row by row.
int16_t write_pik(const ConversionResult&, char* name, const char* directory)
{
    if (current_mode().pik == PikLayout::DISPLAY_MEMORY) return write_pik_text_segment(name, directory);
    return write_pik_planar(name, directory);
}

// The PCX and GIF names carry their directory.
int16_t write_pcx_file(const ConversionResult& conversion, char* name, const char*)
{
    return write_pcx(name, conversion.saved);
}

// A GIF that cannot be written is said so, as the PCX writer says its own.
int16_t write_gif_file(const ConversionResult& conversion, char* name, const char*)
{
    const int16_t written = write_gif(name, conversion.saved);
    if (written != 0) {
        dos_printf("problem saving GIF file\n");
        // A batch run has nobody to press a key.
        if (!run_state.batch_mode) win_key_read();
    }
    return written;
}

}  // namespace

const std::array<OutputFormatRow, OUTPUT_TYPES> OUTPUT_FORMATS = {{
    {OutputType::PIK, "    PIK    ", ".PIK", write_pik},
    {OutputType::PCX, "    PCX    ", ".PCX", write_pcx_file},
    {OutputType::GIF, "    GIF    ", ".GIF", write_gif_file},
}};

const OutputFormatRow* output_format(OutputType type)
{
    const int row = int(type);
    if (row < 0 || row >= OUTPUT_TYPES) return nullptr;
    return &OUTPUT_FORMATS[size_t(row)];
}

OutputType following_output_type(OutputType type)
{
    return OutputType((int(type) + 1) % OUTPUT_TYPES);
}
