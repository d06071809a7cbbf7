#pragma once
// Timing resolution: the complete times that the timed writers need, derived by
// fixed rules from a document whose timing may be partial (a line without an end,
// words of which only some are timed). It never changes the document.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <tl/expected.hpp>

#include "core/lyrics/document.hpp"
#include "core/lyrics/write_outcome.hpp"

namespace larkspin::lyrics::resolve {

enum class TimingMode : std::uint8_t {
    None,     // line starts and ends only, no word intervals
    Strict,   // every line needs word timing; a word without a begin (other than the first) fails
    Lenient,  // word intervals for the lines whose words are all timed, none for the others
};

struct Interval {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    bool operator==(const Interval&) const = default;
};

// One document line that has words, with its derived times.
struct ResolvedLine {
    std::size_t index = 0;      // position in the document's lines
    const Line* line = nullptr;  // points into the resolved document
    std::uint64_t start = 0;
    std::optional<std::uint64_t> end;
    std::optional<std::vector<Interval>> word_intervals;        // one per word
    std::optional<std::vector<Interval>> background_intervals;  // one per background word
};

// The lines with words, in document order, or the first line (and word) whose
// begin cannot be derived. A line without any start fails first, whatever the
// mode and whatever word problem an earlier line has. The result points into
// `document`, which must outlive it.
tl::expected<std::vector<ResolvedLine>, write_outcome::Unsynced> resolve_lines(const Document& document,
                                                                              TimingMode mode);

// The intervals of words starting at `starts`: each ends at its own end, else at
// the next word's start, else at `line_end`, else two seconds after its start;
// an end before the start is raised to it.
std::vector<Interval> word_intervals(std::span<const std::uint64_t> starts, std::span<const Word> words,
                                     std::optional<std::uint64_t> line_end);

}  // namespace larkspin::lyrics::resolve
