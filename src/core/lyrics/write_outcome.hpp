#pragma once
// What writing a lyric document in a timed format came to: the text, or the
// first place where a time the format needs is missing (a timing gap is an
// answer the editor shows by pointing at the line, not a failure).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/wire/describe.hpp"

namespace larkspin::lyrics {

namespace write_outcome {
struct Written {
    std::string content;
    bool operator==(const Written&) const = default;
};
struct Unsynced {
    std::uint64_t line = 0;             // 0-based index into the document's lines
    std::optional<std::uint64_t> word;  // 0-based word index, when a word is at fault
    bool operator==(const Unsynced&) const = default;
};
}  // namespace write_outcome

struct LyricsWriteOutcome : std::variant<write_outcome::Written, write_outcome::Unsynced> {
    using variant::variant;
};

constexpr auto describe(wire::Tag<LyricsWriteOutcome>) {
    using namespace write_outcome;
    return wire::tagged_union<LyricsWriteOutcome>(
        "LyricsWriteOutcome", "kind",
        wire::alternative<Written>("written", "Written", wire::field("content", &Written::content)),
        wire::alternative<Unsynced>("unsynced", "Unsynced", wire::field("line", &Unsynced::line),
                                    wire::field("word", &Unsynced::word).omitted_if_absent()));
}

}  // namespace larkspin::lyrics
