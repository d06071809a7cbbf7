/*
 * Holds the steps the transcript readers share. parse_timing splits a line at its arrow and has
 * parse_clock read both sides; once a reader has gathered its cues, cues_to_document filters,
 * limits and sorts them and gives each speaker an agent through agent_for_speaker. The agent list
 * belongs to the document being built, so nothing is shared between calls.
 */
#include "core/lyrics/subtitle.hpp"

#include <algorithm>
#include <limits>

#include "core/text/markup.hpp"
#include "core/text/trimmed_lines.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics::subtitle {

namespace {

constexpr std::uint64_t kClockLimitMs = 360'000'000;  // 100 hours

// Accepts nothing but ASCII digits; an empty text is no value rather than 0.
std::optional<std::uint64_t> digits_value(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value * 10 + d cannot wrap.
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

}  // namespace

std::optional<std::uint64_t> parse_clock(std::string_view value) {
    value = text::trim_white_space(value);
    std::string_view fraction;
    // The fraction is split off at the first comma or dot, before the colons are counted.
    if (const std::size_t sep = value.find_first_of(",."); sep != std::string_view::npos) {
        fraction = value.substr(sep + 1);
        value = value.substr(0, sep);
    }
    const auto parts = text::split_on(value, ':');
    if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
    std::uint64_t hours = 0;
    if (parts.size() == 3) {
        const auto h = digits_value(parts[0]);
        if (!h) return std::nullopt;
        hours = *h;
    }
    const auto minutes = digits_value(parts[parts.size() - 2]);
    const auto seconds = digits_value(parts.back());
    if (!minutes || !seconds || *minutes > 59 || *seconds > 59) return std::nullopt;
    std::uint64_t millis = 0;
    if (!fraction.empty()) {
        // Pads or cuts to three digits: "5" becomes "500" and "1234" becomes "123". Characters
        // after the third are not looked at.
        std::string first3(fraction.substr(0, 3));
        first3.resize(3, '0');
        const auto ms = digits_value(first3);
        if (!ms) return std::nullopt;
        millis = *ms;
    }
    // Bounds the hours before they are multiplied, so the sum cannot overflow. The limit here is
    // 101, so 100 hours passes and is refused by the test on the total.
    if (hours >= kClockLimitMs / 3'600'000 + 1) return std::nullopt;
    const std::uint64_t total = hours * 3'600'000 + *minutes * 60'000 + *seconds * 1000 + millis;
    if (total >= kClockLimitMs) return std::nullopt;
    return total;
}

std::optional<Timing> parse_timing(std::string_view line) {
    const std::size_t arrow = line.find("-->");
    if (arrow == std::string_view::npos) return std::nullopt;
    const auto start = parse_clock(line.substr(0, arrow));
    if (!start) return std::nullopt;
    Timing timing{*start, std::nullopt};
    std::string_view rest = text::trim_start_white_space(line.substr(arrow + 3));
    // The end time stops at the first white space, which leaves out any settings after it.
    std::size_t token_end = 0;
    while (token_end < rest.size() && !text::white_space_length_at(rest, token_end)) ++token_end;
    // An unreadable end, or one not later than the start, costs only the end; the cue keeps its
    // start.
    if (const auto end = parse_clock(rest.substr(0, token_end)); end && *end > *start) timing.end = end;
    return timing;
}

std::optional<std::string> agent_for_speaker(std::string_view speaker, std::vector<Agent>& agents) {
    std::string name = markup::collapse_whitespace(speaker, kMaxSpeakerChars);
    if (name.empty()) return std::nullopt;
    for (const auto& a : agents)
        if (a.name == name) return a.id;
    // Comes after the search, so known speakers are still found when the list is full.
    if (agents.size() >= kMaxAgents) return std::nullopt;
    // The number comes from the list size, so ids stay distinct only while agents are appended
    // here and not removed: after v1 and v2 comes v3.
    std::string id = "v" + std::to_string(agents.size() + 1);
    agents.push_back(Agent{id, AgentKind::Person, std::move(name)});
    return id;
}

Document cues_to_document(std::vector<Cue> cues) {
    std::erase_if(cues, [](const Cue& c) { return c.words.empty(); });
    // Cuts before sorting, so the cues kept are the first in file order, not the earliest in time.
    if (cues.size() > kMaxCues) cues.resize(kMaxCues);
    std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.start < b.start; });
    Document doc;
    doc.lines.reserve(cues.size());
    for (auto& cue : cues) {
        Line line;
        line.begin_ms = cue.start;
        line.end_ms = cue.end;
        line.words = std::move(cue.words);
        // Runs in sorted order, so v1 is the speaker of the earliest cue that names one.
        if (cue.speaker) line.agent = agent_for_speaker(*cue.speaker, doc.agents);
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

}  // namespace larkspin::lyrics::subtitle
