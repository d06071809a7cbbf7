#pragma once
// The transcript readers of podcast episodes: SubRip, WebVTT and the podcast
// JSON transcript format. Each turns its cues into document lines with a begin
// and usually an end, speakers into agents (v1, v2 ...). They share the cue
// model, the clock-time parser and the final step. Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "core/lyrics/document.hpp"
#include "core/lyrics/timed_text_error.hpp"

namespace larkspin::lyrics {

namespace subtitle {

inline constexpr std::size_t kMaxCues = 50'000;
inline constexpr std::size_t kMaxCueChars = 2000;
inline constexpr std::size_t kMaxSpeakerChars = 100;
inline constexpr std::size_t kMaxAgents = 200;

struct Cue {
    std::uint64_t start = 0;
    std::optional<std::uint64_t> end;  // only when later than the start
    std::vector<Word> words;
    std::optional<std::string> speaker;
};

// "hh:mm:ss,mmm", "mm:ss.mmm" and the like: hours unbounded, minutes and seconds
// at most 59, a fraction of which the first three digits count (5 is 500 ms);
// none when it does not read or reaches 100 hours.
std::optional<std::uint64_t> parse_clock(std::string_view value);

struct Timing {
    std::uint64_t start = 0;
    std::optional<std::uint64_t> end;  // only when valid and later than the start
};

// A "start --> end [settings]" line; none when it has no arrow or no valid start.
std::optional<Timing> parse_timing(std::string_view line);

// The id of the agent named `speaker` (white space collapsed, cut to 100
// characters), added to `agents` as the next "v<n>" person when new; none for an
// empty name or when 200 agents exist.
std::optional<std::string> agent_for_speaker(std::string_view speaker, std::vector<Agent>& agents);

// One line per cue with words, ordered by start (equal starts keep their order).
Document cues_to_document(std::vector<Cue> cues);

}  // namespace subtitle

namespace srt {
// Fails with not a timed text document when no block has a valid timing line.
tl::expected<Document, TimedTextError> parse(std::string_view text);
}  // namespace srt

namespace vtt {
// Fails with not a timed text document without the "WEBVTT" signature; a file
// with the signature and no cues is an empty document. Voice tags give speakers.
tl::expected<Document, TimedTextError> parse(std::string_view text);
}  // namespace vtt

namespace transcript_json {
// A JSON object with a "segments" array of {startTime, endTime, body, speaker};
// single-word segments that follow each other closely are merged into cues.
// Fails with not a timed text document when it is not such an object.
tl::expected<Document, TimedTextError> parse(std::string_view text);
}  // namespace transcript_json

}  // namespace larkspin::lyrics
