#pragma once
// The sample format of an output stream, as the player records write it. The
// numeric codes are those stored in PlaybackState::sample_kind.
#include <cstdint>
#include <string_view>

#include "core/wire/describe.hpp"

namespace larkspin::output {

enum class OutputSampleFormat : std::uint8_t {
    Unknown = 0,
    F32 = 1,
    S32 = 2,
    S24 = 3,       // three bytes
    S24In32 = 4,   // 24 valid bits in a 32-bit container
    S16 = 5,
    U16 = 6,
    Dop = 7,
};

constexpr auto describe(wire::Tag<OutputSampleFormat>)
{
    return wire::enumeration<OutputSampleFormat>("OutputSampleFormat", {
                                                                         {OutputSampleFormat::Unknown, "unknown"},
                                                                         {OutputSampleFormat::F32, "f32"},
                                                                         {OutputSampleFormat::S32, "s32"},
                                                                         {OutputSampleFormat::S24, "s24"},
                                                                         {OutputSampleFormat::S24In32, "s24-in-32"},
                                                                         {OutputSampleFormat::S16, "s16"},
                                                                         {OutputSampleFormat::U16, "u16"},
                                                                         {OutputSampleFormat::Dop, "dop"},
                                                                     });
}

// The name log records give the format: "Unknown", "F32", "S32", "S24",
// "S24In32", "S16", "U16", "Dop".
std::string_view sample_format_log_text(OutputSampleFormat format) noexcept;

// A code above 7 reads as unknown.
OutputSampleFormat sample_format_from_code(std::uint8_t code) noexcept;

}  // namespace larkspin::output
