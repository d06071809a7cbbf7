/*
 * Picks the Monkey's Audio or WavPack reader by file extension and returns the duration it
 * reports, after a UTF-8 check that applies to both.
 */
#include "core/audio_format/format_duration.hpp"

#include <string>

#include "core/audio_format/ape/scan.hpp"
#include "core/audio_format/wavpack/scan.hpp"
#include "core/base/strings.hpp"
#include "core/base/utf8_valid.hpp"

namespace larkspin::format_duration {

std::optional<std::uint64_t> own_reader_duration(const std::filesystem::path& path) {
    const std::string text = path.native();
    if (!base::is_valid_utf8(text)) return std::nullopt;
    // extension() keeps the dot, so the names compared include it; a file called just "ape" has no
    // extension.
    const std::string extension = path.extension().native();
    if (base::equals_lower_ascii(extension, ".ape")) return audio_format::ape::held_duration_ms(text);
    if (base::equals_lower_ascii(extension, ".wv")) return audio_format::wavpack::held_duration_ms(path);
    return std::nullopt;
}

}  // namespace larkspin::format_duration
