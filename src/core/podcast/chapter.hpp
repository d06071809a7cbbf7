#pragma once
// One chapter of a podcast episode, and the one normal form every chapter list
// of the podcast features is kept in, whether it came from a feed, a chapters
// document or the audio's ID3 tag. Written compactly through the record writer:
// {"start_ms":…,"title":"…"}.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin::podcast {

// Starts at or past 100 hours are not chapters of any real episode.
inline constexpr std::uint64_t kChapterStartLimitMs = 360'000'000;
inline constexpr std::size_t kChaptersKept = 2000;
// Lists read from tags and storage are cut to this many before normalising.
inline constexpr std::size_t kChaptersCollected = 4000;
inline constexpr std::size_t kChapterTitleChars = 300;

struct Chapter {
    std::uint64_t start_ms = 0;  // from the beginning of the episode
    std::string title;           // empty only before normalising

    bool operator==(const Chapter&) const = default;
};

constexpr auto describe(wire::Tag<Chapter>) {
    using T = Chapter;
    return wire::record<T>("Chapter", wire::field("start_ms", &T::start_ms), wire::field("title", &T::title));
}

// The normal form: no empty title, every start below 100 hours, sorted by start
// (stable), the first of equal starts kept, at most 2000 entries. Pure.
std::vector<Chapter> normalise_chapters(std::vector<Chapter> chapters);

// A list read back from storage: its first 4000 entries, each title's white
// space folded (at most 300 characters), then the normal form. Pure.
std::vector<Chapter> tidy_chapters(std::vector<Chapter> chapters);

}  // namespace larkspin::podcast
