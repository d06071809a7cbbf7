/*
 * Maps output sample formats to their log names and stored codes back to formats, with Unknown as
 * the fallback both ways.
 */
#include "core/audio/output/sample_format.hpp"

namespace larkspin::output {

std::string_view sample_format_log_text(OutputSampleFormat format) noexcept
{
    switch (format) {
        case OutputSampleFormat::Unknown: return "Unknown";
        case OutputSampleFormat::F32: return "F32";
        case OutputSampleFormat::S32: return "S32";
        case OutputSampleFormat::S24: return "S24";
        case OutputSampleFormat::S24In32: return "S24In32";
        case OutputSampleFormat::S16: return "S16";
        case OutputSampleFormat::U16: return "U16";
        case OutputSampleFormat::Dop: return "Dop";
    }
    return "Unknown";
}

OutputSampleFormat sample_format_from_code(std::uint8_t code) noexcept
{
    // 7 is the last enumerator, Dop, and must move with it; 8 already reads as Unknown.
    return code > 7 ? OutputSampleFormat::Unknown : static_cast<OutputSampleFormat>(code);
}

}  // namespace larkspin::output
