/*
 * Prepares text for tags: identifiers are trimmed and lower-cased into a list, and a path yields a
 * fallback title. Repeated identifiers are kept, in their order in the text.
 */
#include "core/tagio/musicbrainz_ids.hpp"

#include "core/base/strings.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::tagio {

std::vector<std::string> split_musicbrainz_ids(bool multi, std::string_view text) {
    std::vector<std::string> out;
    const auto trimmed = text::trim_white_space(text);
    if (trimmed.empty()) return out;
    if (!multi) {
        out.push_back(base::to_lower_ascii(trimmed));
        return out;
    }
    std::size_t from = 0;
    // Runs one step past the last character, so the final piece is closed without a ';' after it:
    // "A; ;B" gives "a" and "b".
    for (std::size_t i = 0; i <= trimmed.size(); ++i) {
        if (i < trimmed.size() && trimmed[i] != ';') continue;
        const auto piece = text::trim_white_space(trimmed.substr(from, i - from));
        if (!piece.empty()) out.push_back(base::to_lower_ascii(piece));
        from = i + 1;
    }
    return out;
}

std::string title_from_file_name(const std::filesystem::path& path) {
    const std::string stem = path.stem().string();
    if (stem.empty() || !base::is_valid_utf8(stem)) return "Unknown";
    return stem;
}

}  // namespace larkspin::tagio
