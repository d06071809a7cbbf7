/*
 * Derives times in two passes over the lines that have words. The first fixes every start, because
 * a line without an end may borrow the start of the line after it; the second settles the ends
 * and, depending on the mode, the word intervals. Background words can push a line's end later.
 */
#include "core/lyrics/resolve.hpp"

#include <algorithm>
#include <limits>

namespace larkspin::lyrics::resolve {

namespace {

// The length given to a last word when neither it nor its line has an end.
constexpr std::uint64_t kUntimedWordMs = 2000;

// Compares before adding, since a wrapped sum would land before the word's start.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The begins of the words, the first borrowing `start` when it has none; the index
// of the first later word without a begin when there is one.
struct WordStarts {
    // Holds only the words before the gap when missing is set, so it is complete only without it.
    std::vector<std::uint64_t> starts;
    std::optional<std::size_t> missing;
};

WordStarts word_starts(const std::vector<Word>& words, std::optional<std::uint64_t> first_fallback) {
    WordStarts out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        auto begin = words[i].begin_ms;
        if (!begin && i == 0) begin = first_fallback;
        if (!begin) {
            out.missing = i;
            return out;
        }
        out.starts.push_back(*begin);
    }
    return out;
}

}  // namespace

// Entry i of starts belongs to word i. Starts 1000 and 1500 with a line end of 1400 and no word
// ends give 1000-1500 and 1500-1500.
std::vector<Interval> word_intervals(std::span<const std::uint64_t> starts, std::span<const Word> words,
                                     std::optional<std::uint64_t> line_end) {
    std::vector<Interval> out;
    out.reserve(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::uint64_t s = starts[i];
        std::uint64_t end = 0;
        if (i < words.size() && words[i].end_ms) end = *words[i].end_ms;
        else if (i + 1 < starts.size()) end = starts[i + 1];
        else if (line_end) end = *line_end;
        else end = saturating_add(s, kUntimedWordMs);
        out.push_back({s, std::max(s, end)});
    }
    return out;
}

tl::expected<std::vector<ResolvedLine>, write_outcome::Unsynced> resolve_lines(const Document& document,
                                                                              TimingMode mode) {
    std::vector<ResolvedLine> lines;
    for (std::size_t i = 0; i < document.lines.size(); ++i) {
        const Line& line = document.lines[i];
        if (line.words.empty()) continue;
        // Only the first word can stand in for the line; begins of later words are not consulted.
        const auto start = line.begin_ms ? line.begin_ms : line.words.front().begin_ms;
        if (!start) return tl::unexpected(write_outcome::Unsynced{i, std::nullopt});
        lines.push_back(ResolvedLine{i, &line, *start, std::nullopt, std::nullopt, std::nullopt});
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
        ResolvedLine& r = lines[k];
        const Line& line = *r.line;
        // This is the next line with words, since empty lines were dropped in the first pass.
        const auto next_start = k + 1 < lines.size() ? std::optional(lines[k + 1].start) : std::nullopt;
        const auto own_end = line.end_ms ? line.end_ms : line.words.back().end_ms;
        const auto background_end = line.background.empty() ? std::nullopt : line.background.back().end_ms;
        std::optional<std::uint64_t> end;
        // Background can lengthen the line's own end but not shorten it: 5000 with background 6000
        // gives 6000, with 4000 it stays 5000.
        if (own_end) end = background_end && *background_end >= *own_end ? background_end : own_end;
        else end = background_end ? background_end : next_start;

        if (mode != TimingMode::None) {
            const WordStarts main = word_starts(line.words, r.start);
            if (main.missing && mode == TimingMode::Strict)
                return tl::unexpected(write_outcome::Unsynced{r.index, main.missing});
            if (!main.missing) {
                // An end before the last word starts cannot close that word, so the next line's
                // start replaces it, or nothing when this is the last line.
                if (end && *end < main.starts.back()) end = next_start;
                r.word_intervals = word_intervals(main.starts, line.words, end);
                if (!end) end = r.word_intervals->back().end;
            }
            // Background words never borrow the line's start: a background line
            // without its own times is written untimed.
            const WordStarts background = word_starts(line.background, std::nullopt);
            // An empty list has nothing missing either, so it is tested apart to leave
            // background_intervals unset.
            if (!line.background.empty() && !background.missing) {
                r.background_intervals = word_intervals(background.starts, line.background, end);
                if (end) end = std::max(*end, r.background_intervals->back().end);
            }
        }
        // Lines need not be in time order, so a borrowed end may precede the start and is raised
        // to it.
        if (end) r.end = std::max(r.start, *end);
    }
    return lines;
}

}  // namespace larkspin::lyrics::resolve
