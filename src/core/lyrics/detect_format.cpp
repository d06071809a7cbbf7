/*
 * Looks for XML markers in the head of the text and, when there are none, scans the first lines
 * for stamps. A word stamp settles the answer at once, while a line stamp is only remembered,
 * because a later line may still carry word stamps.
 */
#include "core/lyrics/detect_format.hpp"

#include <string>

#include "core/lyrics/lrc.hpp"
#include "core/text/fold.hpp"
#include "core/text/trimmed_lines.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics {

namespace {

constexpr std::size_t kHeadChars = 512;
constexpr std::size_t kStampedLineScan = 40;
// Compared with a lower-cased head, so a capital letter in this constant would keep it from ever
// matching.
constexpr std::string_view kTtmlNamespaceAttribute = R"(xmlns="http://www.w3.org/ns/ttml")";

// The first 512 characters of the text after its leading white space, ASCII
// letters lower-cased.
std::string head_of(std::string_view body) {
    body = text::trim_start_white_space(body);
    std::size_t pos = 0;
    // Counts code points, not bytes, so the cut does not fall inside a multi-byte character.
    for (std::size_t chars = 0; chars < kHeadChars && pos < body.size(); ++chars) text::next_code_point(body, pos);
    std::string head(body.substr(0, pos));
    for (auto& c : head)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return head;
}

bool is_ttml_head(std::string_view head) {
    return head.starts_with("<?xml") || head.starts_with("<tt ") || head.starts_with("<tt>") ||
           head.find(kTtmlNamespaceAttribute) != std::string_view::npos ||
           head.find("<timedtext") != std::string_view::npos;
}

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// "[dd:" and at least seven bytes: the shape of an LRC line stamp.
bool is_stamped_line(std::string_view line) {
    // The size test comes first because it makes the indexing valid. "[01:23]" just passes with
    // seven bytes; "[ar:Name]" fails at its first letter.
    return line.size() >= 7 && line[0] == '[' && is_digit(line[1]) && is_digit(line[2]) && line[3] == ':';
}

}  // namespace

Format detect_format(std::string_view text) {
    const std::string_view body = text::skip_byte_order_marks(text);
    if (is_ttml_head(head_of(body))) return Format::Ttml;
    bool stamped = false;
    std::size_t seen = 0;
    for (const std::string_view raw : text::split_lines(body)) {
        if (seen++ == kStampedLineScan) break;
        const std::string_view line = text::trim_start_white_space(raw);
        if (!is_stamped_line(line)) continue;
        stamped = true;
        const std::size_t close = line.find(']');
        // A stamped line without a closing bracket still counts towards Lrc.
        if (close != std::string_view::npos && lrc::has_word_stamps(line.substr(close + 1))) return Format::EnhancedLrc;
    }
    return stamped ? Format::Lrc : Format::Plain;
}

}  // namespace larkspin::lyrics
