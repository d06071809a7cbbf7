/*
 * Orders the transcript links of an episode and flattens a parsed transcript into display lines.
 * Kind names are looked up in the wire description of TranscriptKind in both directions, so the
 * two lookups share one table.
 */
#include "core/podcast/transcript_lines.hpp"

#include <algorithm>

#include "core/wire/codec.hpp"

namespace larkspin::podcast {

namespace {

int preference(TranscriptKind kind) {
    switch (kind) {
    case TranscriptKind::Vtt: return 0;
    case TranscriptKind::Srt: return 1;
    case TranscriptKind::TranscriptJson: return 2;
    case TranscriptKind::Text:
    case TranscriptKind::Html: return 3;
    }
    return 3;
}

bool is_timed_kind(TranscriptKind kind) {
    return kind == TranscriptKind::Vtt || kind == TranscriptKind::Srt || kind == TranscriptKind::TranscriptJson;
}

std::optional<std::string> speaker_of(const lyrics::Document& document, const std::optional<std::string>& voice) {
    if (!voice) return std::nullopt;
    // An id that the table does not hold gives no speaker rather than the bare id.
    for (const auto& agent : document.agents)
        if (agent.id == *voice) return agent.name;
    return std::nullopt;
}

}  // namespace

// The stored names are the record names of the kinds.
std::string_view transcript_kind_name(TranscriptKind kind) {
    for (const auto& entry : describe(wire::Tag<TranscriptKind>{}).entries)
        if (entry.value == kind) return entry.name;
    return {};
}

std::optional<TranscriptKind> transcript_kind_from_name(std::string_view name) {
    for (const auto& entry : describe(wire::Tag<TranscriptKind>{}).entries)
        if (entry.name == name) return entry.value;
    return std::nullopt;
}

std::vector<TranscriptRef> parse_transcript_refs(std::string_view text) {
    auto refs = wire::from_json<std::vector<TranscriptRef>>(text);
    return refs ? std::move(*refs) : std::vector<TranscriptRef>{};
}

std::vector<TranscriptRef> links_to_try(std::vector<TranscriptRef> links) {
    // Sorting comes before the cut, so a good kind listed late still gets in: Html, Text, Vtt,
    // Srt, TranscriptJson becomes Vtt, Srt, TranscriptJson, Html. Stability keeps Html ahead of
    // Text, as both rank 3.
    std::stable_sort(links.begin(), links.end(), [](const TranscriptRef& a, const TranscriptRef& b) {
        return preference(a.kind) < preference(b.kind);
    });
    if (links.size() > kTranscriptLinksTried) links.resize(kTranscriptLinksTried);
    return links;
}

std::optional<EpisodeTranscript> transcript_from_text(TranscriptKind kind, std::string_view text) {
    const auto document = lyrics::transcript::parse_by_format(kind, text);
    if (!document) return std::nullopt;
    EpisodeTranscript answer{true, is_timed_kind(kind), {}};
    for (const auto& line : document->lines) {
        // Taking the first word's start below needs at least one word.
        if (line.words.empty()) continue;
        TranscriptLine out;
        out.start_ms = line.begin_ms ? line.begin_ms : line.words.front().begin_ms;
        out.end_ms = line.end_ms;
        out.speaker = speaker_of(*document, line.agent);
        out.text = lyrics::line_text(line);
        // One line without a start makes the whole transcript untimed, though other lines keep
        // theirs. A start of 0 ms counts as a start.
        if (!out.start_ms) answer.timed = false;
        answer.lines.push_back(std::move(out));
    }
    if (answer.lines.empty()) return std::nullopt;
    return answer;
}

}  // namespace larkspin::podcast
