/*
 * Converts between plain text and untimed lines, in both directions holding a gap back in a flag
 * until the next text line arrives, so leading and trailing blanks vanish.
 */
#include "core/lyrics/plain.hpp"

#include "core/text/trimmed_lines.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics::plain {

Document parse(std::string_view text) {
    Document doc;
    bool blank_since_text = false;
    for (const std::string_view raw : text::split_lines(text::skip_byte_order_marks(text))) {
        const std::string_view line = text::trim_white_space(raw);
        if (line.empty()) {
            // Stays false before the first text line. "a", blank, blank, "b" becomes three lines:
            // "a", one empty line, "b".
            blank_since_text = !doc.lines.empty();
            continue;
        }
        if (blank_since_text) doc.lines.emplace_back();
        blank_since_text = false;
        Line l;
        l.words = collect_lines(line);
        doc.lines.push_back(std::move(l));
    }
    return doc;
}

std::string write(const Document& document) {
    std::string out;
    bool wrote_text = false;
    bool gap = false;
    for (const Line& line : document.lines) {
        if (line.words.empty()) {
            // Repeated empty lines only set the flag again, so a run writes one blank line.
            gap = wrote_text;
            continue;
        }
        if (gap) out += '\n';
        gap = false;
        out += line_text(line);
        out += '\n';
        wrote_text = true;
    }
    return out;
}

}  // namespace larkspin::lyrics::plain
