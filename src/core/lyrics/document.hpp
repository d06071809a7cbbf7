#pragma once
// The lyric document: the one in-memory form that every lyrics reader fills and
// every writer consumes (plain text, LRC, enhanced LRC, TTML, transcripts), with
// its JSON form for the interface's lyrics editor. Times are milliseconds from the
// start of the track. Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lyrics/word.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::lyrics {

struct Metadata {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> language;  // a language tag as the source gives it
    std::vector<std::string> songwriters;  // in order of appearance
    bool operator==(const Metadata&) const = default;
};

enum class AgentKind : std::uint8_t { Person, Group, Other };

// A singer or voice that lines point to by id.
struct Agent {
    std::string id;
    AgentKind kind = AgentKind::Person;
    std::optional<std::string> name;
    bool operator==(const Agent&) const = default;
};

struct Translation {
    std::optional<std::string> lang;
    std::string text;
    bool operator==(const Translation&) const = default;
};

struct Line {
    std::optional<std::uint64_t> begin_ms;
    std::optional<std::uint64_t> end_ms;
    std::optional<std::string> agent;  // the id of an Agent
    std::optional<std::string> part;   // verse, chorus ... as the source names it
    std::vector<Word> words;
    std::vector<Word> background;  // background vocals sung under the main words
    std::vector<Translation> translations;
    std::optional<std::string> romanization;  // the line in Latin letters
    bool operator==(const Line&) const = default;
};

struct Document {
    Metadata metadata;
    std::vector<Agent> agents;
    std::vector<Line> lines;  // in display order
    bool operator==(const Document&) const = default;
};

// The line's words with one space after every word that is not joined to the
// next, none after the last; empty for a line without words.
std::string line_text(const Line& line);

// `text` split at runs of Unicode white space, empty pieces dropped: one untimed,
// unjoined word per piece. Readers use it wherever a text carries no word timing.
std::vector<Word> collect_lines(std::string_view text);

// The same words appended to `words`.
void append_untimed_words(std::string_view text, std::vector<Word>& words);

// Runs of Unicode white space as single spaces, none at either end: header and
// translation values that must stay on one output line.
std::string normalize_spaces(std::string_view text);

// JSON forms. Optional members are left out when absent, lists that may be empty
// (other than a line's words and the document's agents and lines) when empty.

constexpr auto describe(wire::Tag<Metadata>) {
    using M = Metadata;
    const auto empty = [](const std::vector<std::string>& v) { return v.empty(); };
    return wire::record<M>("Metadata", wire::field("title", &M::title).omitted_if_absent().default_init(),
                           wire::field("artist", &M::artist).omitted_if_absent().default_init(),
                           wire::field("album", &M::album).omitted_if_absent().default_init(),
                           wire::field("language", &M::language).omitted_if_absent().default_init(),
                           wire::field("songwriters", &M::songwriters).omitted_when(empty).default_init());
}

constexpr auto describe(wire::Tag<AgentKind>) {
    return wire::enumeration<AgentKind>(
               "AgentKind", {{AgentKind::Person, "person"}, {AgentKind::Group, "group"}, {AgentKind::Other, "other"}})
        .accepting_single_key_object();
}

constexpr auto describe(wire::Tag<Agent>) {
    return wire::record<Agent>("Agent", wire::field("id", &Agent::id), wire::field("kind", &Agent::kind).default_init(),
                               wire::field("name", &Agent::name).omitted_if_absent().default_init());
}

constexpr auto describe(wire::Tag<Translation>) {
    return wire::record<Translation>("Translation", wire::field("lang", &Translation::lang).omitted_if_absent().default_init(),
                                     wire::field("text", &Translation::text));
}

constexpr auto describe(wire::Tag<Line>) {
    const auto no_words = [](const std::vector<Word>& v) { return v.empty(); };
    const auto no_translations = [](const std::vector<Translation>& v) { return v.empty(); };
    return wire::record<Line>("Line", wire::field("beginMs", &Line::begin_ms).omitted_if_absent().default_init(),
                              wire::field("endMs", &Line::end_ms).omitted_if_absent().default_init(),
                              wire::field("agent", &Line::agent).omitted_if_absent().default_init(),
                              wire::field("part", &Line::part).omitted_if_absent().default_init(),
                              wire::field("words", &Line::words).default_init(),
                              wire::field("background", &Line::background).omitted_when(no_words).default_init(),
                              wire::field("translations", &Line::translations)
                                  .omitted_when(no_translations)
                                  .default_init(),
                              wire::field("romanization", &Line::romanization).omitted_if_absent().default_init());
}

constexpr auto describe(wire::Tag<Document>) {
    return wire::record<Document>("Document", wire::field("metadata", &Document::metadata).default_init(),
                                  wire::field("agents", &Document::agents).default_init(),
                                  wire::field("lines", &Document::lines).default_init());
}

}  // namespace larkspin::lyrics
