#pragma once
// The blocks of a SubRip or WebVTT text: runs of non-blank lines, each with its
// timing line (the first or second line holding "-->") and the cue text after it.
#include <string>
#include <string_view>
#include <vector>

#include "core/lyrics/subtitle.hpp"

namespace larkspin::lyrics::subtitle {

struct Block {
    Timing timing;
    std::string text;  // the lines after the timing line, joined with LF
};

// Calls `on_block` for each block with a valid timing line, in order, until it
// returns false. `lines` are the text's lines (blank ones separate the blocks).
template <class OnBlock>
void for_each_block(const std::vector<std::string_view>& lines, std::size_t first, OnBlock&& on_block);

bool is_blank(std::string_view line) noexcept;

// The cue text cleaned: tags stripped, references decoded, white space collapsed
// to single spaces, at most 2000 characters.
std::string clean_cue_text(std::string_view text);

template <class OnBlock>
void for_each_block(const std::vector<std::string_view>& lines, std::size_t first, OnBlock&& on_block) {
    std::size_t i = first;
    while (i < lines.size()) {
        while (i < lines.size() && is_blank(lines[i])) ++i;
        const std::size_t begin = i;
        while (i < lines.size() && !is_blank(lines[i])) ++i;
        if (begin == i) break;
        std::size_t timing_at = begin;
        if (lines[begin].find("-->") == std::string_view::npos) {
            timing_at = begin + 1;
            if (timing_at >= i || lines[timing_at].find("-->") == std::string_view::npos) continue;
        }
        const auto timing = parse_timing(lines[timing_at]);
        if (!timing) continue;
        Block block{*timing, {}};
        for (std::size_t k = timing_at + 1; k < i; ++k) {
            if (k > timing_at + 1) block.text += '\n';
            block.text += lines[k];
        }
        if (!on_block(std::move(block))) return;
    }
}

}  // namespace larkspin::lyrics::subtitle
