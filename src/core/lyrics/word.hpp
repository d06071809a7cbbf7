#pragma once
// One word (or syllable) of a lyric line with its timing, as the lyric document
// of the lyrics formats carries it.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::lyrics {

struct Word {
    std::string text;
    std::optional<std::uint64_t> begin_ms;  // ms from the start of the track
    std::optional<std::uint64_t> end_ms;
    bool joined = false;  // runs on into the next word with no space between
    bool operator==(const Word&) const = default;
};

constexpr auto describe(wire::Tag<Word>) {
    return wire::record<Word>("Word", wire::field("text", &Word::text),
                              wire::field("beginMs", &Word::begin_ms).omitted_if_absent().default_init(),
                              wire::field("endMs", &Word::end_ms).omitted_if_absent().default_init(),
                              wire::field("joined", &Word::joined).omitted_when([](bool j) { return !j; }).default_init());
}

}  // namespace larkspin::lyrics
