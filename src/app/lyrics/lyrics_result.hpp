#pragma once
// The answer of every lyrics command: one stored or found lyrics document with
// where it came from and the translations and pronunciations that belong to it.
// The commands answer JSON null when there is none.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/lyrics/format.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::lyrics {

// A translation or pronunciation stored beside the primary document.
struct AssociatedLyrics {
    std::string kind;  // "translation" or "pronunciation"
    std::optional<std::string> language;
    std::string content;
    Format format = Format::Plain;
    bool operator==(const AssociatedLyrics&) const = default;
};

struct LyricsResult {
    std::int64_t track_id = 0;
    std::string content;  // empty for a recorded miss or an instrumental track
    Format format = Format::Plain;
    LyricsSource source = LyricsSource::Embedded;
    std::optional<std::string> provider;    // "lrclib", "plugin:<id>", ...
    std::optional<bool> tag_write_skipped;  // set only by saving
    std::vector<AssociatedLyrics> associated;
    bool operator==(const LyricsResult&) const = default;
};

constexpr auto describe(wire::Tag<AssociatedLyrics>) {
    using D = AssociatedLyrics;
    return wire::record<D>("AssociatedLyrics", wire::field("kind", &D::kind),
                           wire::field("language", &D::language).omitted_if_absent(),
                           wire::field("content", &D::content), wire::field("format", &D::format));
}

constexpr auto describe(wire::Tag<LyricsResult>) {
    using R = LyricsResult;
    return wire::record<R>(
        "LyricsResult", wire::field("track_id", &R::track_id), wire::field("content", &R::content),
        wire::field("format", &R::format), wire::field("source", &R::source),
        wire::field("provider", &R::provider).omitted_if_absent(),
        wire::field("tag_write_skipped", &R::tag_write_skipped).omitted_if_absent(),
        wire::field("associated", &R::associated).omitted_when([](const std::vector<AssociatedLyrics>& list) {
            return list.empty();
        }));
}

}  // namespace larkspin::lyrics
