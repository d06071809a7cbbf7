#include "core/audio/output/sample_format.hpp"

namespace larkspin::output {

OutputSampleFormat sample_format_from_code(std::uint8_t code) noexcept
{
    return code > 7 ? OutputSampleFormat::Unknown : static_cast<OutputSampleFormat>(code);
}

}  // namespace larkspin::output
