/*
 * Builds the LRC text in one string from lines whose times have been resolved first, so a timing
 * failure returns before any text is made. Headers come first, then each line with its
 * translations and, where needed, an empty stamp for its end. The layout mirrors what parse()
 * folds back together, so the order of these pieces matters.
 */
#include "core/lyrics/lrc.hpp"
#include "core/lyrics/resolve.hpp"

namespace larkspin::lyrics::lrc {

namespace {

void append_stamped(std::string& out, char open, std::uint64_t ms, char close, bool millisecond_stamps) {
    out += open;
    out += stamp_text(ms, millisecond_stamps);
    out += close;
}

void append_header(std::string& out, std::string_view key, const std::optional<std::string>& value) {
    if (!value) return;
    out += '[';
    out += key;
    out += ':';
    out += normalize_spaces(*value);
    out += "]\n";
}

void append_headers(std::string& out, const Metadata& m) {
    append_header(out, "ti", m.title);
    append_header(out, "ar", m.artist);
    append_header(out, "al", m.album);
    // Without this return an empty string would be passed on as a present value, and an empty tag
    // would be written.
    if (m.songwriters.empty()) return;
    std::string joined;
    for (const auto& name : m.songwriters) {
        if (!joined.empty()) joined += ", ";
        joined += name;
    }
    append_header(out, "au", joined);
}

// "<begin>word " for each timed word, then "<end>".
void append_timed_words(std::string& out, const resolve::ResolvedLine& r, bool ms_stamps) {
    const auto& words = r.line->words;
    const auto& intervals = *r.word_intervals;
    for (std::size_t i = 0; i < words.size() && i < intervals.size(); ++i) {
        append_stamped(out, '<', intervals[i].begin, '>', ms_stamps);
        out += words[i].text;
        // A joined word gets no space, so the next stamp falls inside the written word and the
        // reader joins the parts again.
        if (!words[i].joined) out += ' ';
    }
    // The reader takes this last stamp, with no text after it, as the end of both the last word
    // and the line. A line without an end repeats its start here.
    append_stamped(out, '<', r.end.value_or(r.start), '>', ms_stamps);
}

}  // namespace

tl::expected<std::string, write_outcome::Unsynced> write(const Document& document, const LrcWriteOptions& options) {
    auto resolved =
        resolve::resolve_lines(document, options.enhanced ? resolve::TimingMode::Strict : resolve::TimingMode::None);
    if (!resolved) return tl::unexpected(resolved.error());
    const bool ms = options.millisecond_stamps;
    std::string out;
    if (options.headers) append_headers(out, document.metadata);
    const auto& lines = *resolved;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const auto& r = lines[k];
        append_stamped(out, '[', r.start, ']', ms);
        if (r.word_intervals) append_timed_words(out, r, ms);
        else out += line_text(*r.line);
        out += '\n';
        if (options.translations) {
            for (const auto& t : r.line->translations) {
                // The repeated stamp, directly after its line, is what makes the reader fold this
                // text in as a translation.
                append_stamped(out, '[', r.start, ']', ms);
                out += normalize_spaces(t.text);
                out += '\n';
            }
        }
        // An empty stamped line marks the end, unless the next line begins there anyway.
        const bool ends_before_next = k + 1 == lines.size() || (r.end && *r.end < lines[k + 1].start);
        // Lines with word stamps already carry their end in the closing stamp. For others, an end
        // at 5000 before a next start at 8000 adds "[00:05.00]"; a next start at 5000 adds
        // nothing.
        if (!r.word_intervals && r.end && ends_before_next) {
            append_stamped(out, '[', *r.end, ']', ms);
            out += '\n';
        }
    }
    return out;
}

}  // namespace larkspin::lyrics::lrc
