/*
 * Builds a TTML document as one string that the helpers append to in document order. The lines are
 * resolved first, and a resolver error is returned before any output is made. The head and the
 * body then walk the same resolved list, and a line's index in it gives the key that ties a
 * translation or transliteration to its paragraph, so both must keep that order. Text from the
 * document goes through escape, in attribute or text mode according to where it lands.
 */
#include <algorithm>

#include "core/lyrics/ttml.hpp"

namespace larkspin::lyrics::ttml {

namespace {

using resolve::ResolvedLine;

std::string attr(std::string_view text) {
    std::string out;
    escape(text, EscapeMode::Attribute, out);
    return out;
}

std::string content(std::string_view text) {
    std::string out;
    escape(text, EscapeMode::Text, out);
    return out;
}

std::string_view kind_name(AgentKind kind) {
    switch (kind) {
        case AgentKind::Group: return "group";
        case AgentKind::Other: return "other";
        case AgentKind::Person: break;
    }
    return "person";
}

// The document's agents, then one person for every line agent not listed yet.
std::vector<Agent> agents_to_write(const Document& doc, const std::vector<ResolvedLine>& lines) {
    // A copy, so the document stays as it is. The search below runs over the growing copy, which
    // means an agent named by several lines is added once.
    std::vector<Agent> agents = doc.agents;
    for (const auto& r : lines) {
        const auto& id = r.line->agent;
        if (!id) continue;
        const bool listed = std::any_of(agents.begin(), agents.end(), [&](const Agent& a) { return a.id == *id; });
        if (!listed) agents.push_back(Agent{*id, AgentKind::Person, std::nullopt});
    }
    return agents;
}

// Index 0 gives L1. The paragraph's itunes:key and the for attribute of the head entries both come
// from here and must stay equal.
std::string key_of(std::size_t n) { return "L" + std::to_string(n + 1); }

void write_agents(const std::vector<Agent>& agents, std::string& out) {
    for (const auto& a : agents) {
        out += "      <ttm:agent type=\"" + attr(kind_name(a.kind)) + "\" xml:id=\"" + attr(a.id) + "\"";
        if (a.name) out += "><ttm:name type=\"full\">" + content(*a.name) + "</ttm:name></ttm:agent>\n";
        else out += "/>\n";
    }
}

void write_translations(const std::vector<ResolvedLine>& lines, std::string& out) {
    // Languages in order of first appearance; translations without one form one more.
    std::vector<std::optional<std::string>> languages;
    // Two absent languages compare equal, so the translations without a language end up in one
    // group.
    for (const auto& r : lines)
        for (const auto& t : r.line->translations)
            if (std::find(languages.begin(), languages.end(), t.lang) == languages.end()) languages.push_back(t.lang);
    if (languages.empty()) return;
    out += "        <translations>\n";
    for (const auto& lang : languages) {
        out += "          <translation type=\"subtitle\"";
        if (lang) out += " xml:lang=\"" + attr(*lang) + "\"";
        out += ">\n";
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const auto& ts = lines[n].line->translations;
            // The first translation of the line in this language is the one written.
            const auto first = std::find_if(ts.begin(), ts.end(), [&](const Translation& t) { return t.lang == lang; });
            if (first == ts.end()) continue;
            out += "            <text for=\"" + attr(key_of(n)) + "\">" + content(first->text) + "</text>\n";
        }
        out += "          </translation>\n";
    }
    out += "        </translations>\n";
}

void write_transliterations(const std::vector<ResolvedLine>& lines, std::string& out) {
    if (std::none_of(lines.begin(), lines.end(), [](const ResolvedLine& r) { return r.line->romanization; })) return;
    out += "        <transliterations>\n          <transliteration>\n";
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const auto& roman = lines[n].line->romanization;
        if (roman) out += "            <text for=\"" + attr(key_of(n)) + "\">" + content(*roman) + "</text>\n";
    }
    out += "          </transliteration>\n        </transliterations>\n";
}

void write_itunes_block(const Document& doc, const std::vector<ResolvedLine>& lines, std::string& out) {
    const bool translations = std::any_of(lines.begin(), lines.end(),
                                          [](const ResolvedLine& r) { return !r.line->translations.empty(); });
    const bool romanizations =
        std::any_of(lines.begin(), lines.end(), [](const ResolvedLine& r) { return r.line->romanization; });
    const auto& writers = doc.metadata.songwriters;
    // Tests the same conditions as the early returns of the two writers below, so the wrapper
    // element is not written with nothing in it.
    if (!translations && !romanizations && writers.empty()) return;
    // Declared as the default namespace here, which puts the unprefixed child elements into it as
    // well.
    out += "      <iTunesMetadata xmlns=\"" + attr(kItunesNamespace) + "\">\n";
    write_translations(lines, out);
    write_transliterations(lines, out);
    if (!writers.empty()) {
        out += "        <songwriters>\n";
        for (const auto& name : writers) out += "          <songwriter>" + content(name) + "</songwriter>\n";
        out += "        </songwriters>\n";
    }
    out += "      </iTunesMetadata>\n";
}

void write_line(const ResolvedLine& r, std::size_t n, std::string& out) {
    const Line& line = *r.line;
    out += "      <p begin=\"" + attr(time_text(r.start)) + "\"";
    if (r.end) out += " end=\"" + attr(time_text(*r.end)) + "\"";
    out += " itunes:key=\"" + attr(key_of(n)) + "\"";
    if (line.agent) out += " ttm:agent=\"" + attr(*line.agent) + "\"";
    out += '>';
    // A null pointer tells write_words that the line has no word times and is to be written as
    // plain text.
    write_words(line.words, r.word_intervals ? &*r.word_intervals : nullptr, out);
    if (!line.background.empty()) {
        // Keeps the last main word and the first background word from running together. A line
        // with background words only needs no separator.
        if (!line.words.empty()) out += ' ';
        out += "<span ttm:role=\"x-bg\">";
        write_words(line.background, r.background_intervals ? &*r.background_intervals : nullptr, out);
        out += "</span>";
    }
    out += "</p>\n";
}

// Consecutive lines with the same part (or all without one) share a div.
void write_body(const std::vector<ResolvedLine>& lines, std::string& out) {
    out += "  <body";
    if (!lines.empty() && lines.back().end) out += " dur=\"" + attr(time_text(*lines.back().end)) + "\"";
    out += ">\n";
    for (std::size_t from = 0; from < lines.size();) {
        // Starting one past from gives each group at least one line, so the outer loop moves on.
        // Only neighbours are compared: parts A, A, B, A make three divs.
        std::size_t to = from + 1;
        while (to < lines.size() && lines[to].line->part == lines[from].line->part) ++to;
        std::optional<std::uint64_t> end;
        // The div gets an end only if all its lines have one. It is the latest of them, not the
        // last, since lines may overlap: ends of 5000, 7000 and 6000 give 7000.
        bool every_end = true;
        for (std::size_t k = from; k < to; ++k) {
            if (!lines[k].end) every_end = false;
            else end = std::max(end.value_or(0), *lines[k].end);
        }
        out += "    <div begin=\"" + attr(time_text(lines[from].start)) + "\"";
        if (every_end && end) out += " end=\"" + attr(time_text(*end)) + "\"";
        if (const auto& part = lines[from].line->part) out += " itunes:songPart=\"" + attr(*part) + "\"";
        out += ">\n";
        // k counts through the whole list and does not restart in each div, as the keys in the
        // head do.
        for (std::size_t k = from; k < to; ++k) write_line(lines[k], k, out);
        out += "    </div>\n";
        from = to;
    }
    out += "  </body>\n";
}

}  // namespace

// Appends to out and leaves what is already there. In attributes, tab and newline become character
// references, because an XML parser turns the literal characters into spaces there. Quotes need
// escaping only in attributes, as the writers here delimit these with double quotes.
void escape(std::string_view text, EscapeMode mode, std::string& out) {
    const bool attribute = mode == EscapeMode::Attribute;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += attribute ? "&quot;" : "\""; break;
            case '\t': out += attribute ? "&#9;" : "\t"; break;
            case '\n': out += attribute ? "&#10;" : "\n"; break;
            case '\r': out += c; break;
            default:
                // The control bytes that get here are not allowed in XML 1.0 and are dropped.
                // Without the cast, bytes of multi-byte UTF-8 sequences would be negative where
                // char is signed and would be dropped too.
                if (static_cast<unsigned char>(c) >= 0x20) out += c;
        }
    }
}

// Hours appear only when they are not zero, and the leading field is not padded: 62007 gives
// 1:02.007 and 3725042 gives 1:02:05.042.
std::string time_text(std::uint64_t ms) {
    const auto two = [](std::uint64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    const std::uint64_t millis = ms % 1000;
    std::string fraction = std::to_string(millis);
    // millis is below 1000 and so has one to three digits, which keeps the subtraction from going
    // under zero: 42 becomes 042.
    fraction.insert(0, 3 - fraction.size(), '0');
    const std::uint64_t seconds = (ms / 1000) % 60;
    const std::uint64_t minutes = (ms / 60'000) % 60;
    const std::uint64_t hours = ms / 3'600'000;
    if (hours == 0) return std::to_string(minutes) + ':' + two(seconds) + '.' + fraction;
    return std::to_string(hours) + ':' + two(minutes) + ':' + two(seconds) + '.' + fraction;
}

void write_words(std::span<const Word> words, const std::vector<resolve::Interval>* intervals, std::string& out) {
    if (!intervals) {
        // line_text takes a Line, so the words are put in a temporary one. This lets background
        // words use the same path as main words.
        Line line;
        line.words.assign(words.begin(), words.end());
        escape(line_text(line), EscapeMode::Text, out);
        return;
    }
    // The shorter list sets the count, so neither index can run past its end.
    const std::size_t n = std::min(words.size(), intervals->size());
    for (std::size_t i = 0; i < n; ++i) {
        out += "<span begin=\"" + attr(time_text((*intervals)[i].begin)) + "\" end=\"" +
               attr(time_text((*intervals)[i].end)) + "\">";
        escape(words[i].text, EscapeMode::Text, out);
        out += "</span>";
        // The space goes between the spans, not inside them. With "ly" joined, then "rics" and
        // "now", the first two spans touch and a space comes before the third. The last word gets
        // no space, whatever its flag says.
        if (i + 1 < n && !words[i].joined) out += ' ';
    }
}

tl::expected<std::string, write_outcome::Unsynced> write(const Document& doc, const TtmlWriteOptions& options) {
    const auto resolved = resolve::resolve_lines(
        doc, options.line_timing_only ? resolve::TimingMode::None : resolve::TimingMode::Lenient);
    // Passes on the resolver's Unsynced value, which tells the caller which line, and possibly
    // which word, lacks a time.
    if (!resolved) return tl::unexpected(resolved.error());
    const auto& lines = *resolved;
    // One line with word intervals is enough to declare word timing. Lines without them are still
    // written as plain text in the same document.
    const bool word_timed = std::any_of(lines.begin(), lines.end(), [](const ResolvedLine& r) { return r.word_intervals; });
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<tt xmlns=\"" + attr(kTtmlNamespace) + "\" xmlns:ttm=\"" + attr(kMetadataNamespace) + "\" xmlns:itunes=\"" +
           attr(kItunesNamespace) + "\" itunes:timing=\"" + (word_timed ? "Word" : "Line") + "\"";
    if (doc.metadata.language) out += " xml:lang=\"" + attr(*doc.metadata.language) + "\"";
    out += ">\n  <head>\n    <metadata>\n";
    if (doc.metadata.title) out += "      <ttm:title>" + content(*doc.metadata.title) + "</ttm:title>\n";
    write_agents(agents_to_write(doc, lines), out);
    write_itunes_block(doc, lines, out);
    out += "    </metadata>\n  </head>\n";
    write_body(lines, out);
    out += "</tt>\n";
    return out;
}

}  // namespace larkspin::lyrics::ttml
