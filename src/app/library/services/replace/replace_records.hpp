#pragma once
// What checking and replacing a track's file answer: the facts of each side,
// why a replacement is refused, what became of the old file, and the outcome.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/wire/describe.hpp"

namespace larkspin::library::replace {

// One side of a replacement: the library's row, or the proposed file's stream.
struct AudioProbe {
    std::string path;
    std::optional<std::string> codec;
    std::int64_t duration_ms = 0;
    std::optional<std::int64_t> sample_rate;
    std::optional<std::int64_t> bit_depth;

    bool operator==(const AudioProbe&) const = default;
};

constexpr auto describe(wire::Tag<AudioProbe>) {
    using T = AudioProbe;
    return wire::record<T>("AudioProbe", wire::field("path", &T::path), wire::field("codec", &T::codec),
                           wire::field("duration_ms", &T::duration_ms), wire::field("sample_rate", &T::sample_rate),
                           wire::field("bit_depth", &T::bit_depth));
}

namespace refusal {
// The track, or the row the replacement would absorb, is the one playing.
struct Playing {
    bool operator==(const Playing&) const = default;
};
// The proposed file is the track's own file.
struct SameFile {
    bool operator==(const SameFile&) const = default;
};
// Not a file the library indexes, or its stream cannot be probed.
struct NotAudio {
    bool operator==(const NotAudio&) const = default;
};
struct DurationMismatch {
    std::int64_t current_ms = 0;
    std::int64_t replacement_ms = 0;
    bool operator==(const DurationMismatch&) const = default;
};
// Something, or another track, holds the path the new file would take.
struct TargetTaken {
    std::string path;
    bool operator==(const TargetTaken&) const = default;
};
}  // namespace refusal

struct ReplaceRefusal : std::variant<refusal::Playing, refusal::SameFile, refusal::NotAudio,
                                     refusal::DurationMismatch, refusal::TargetTaken> {
    using variant::variant;
};

constexpr auto describe(wire::Tag<ReplaceRefusal>) {
    using namespace refusal;
    return wire::tagged_union<ReplaceRefusal>(
        "ReplaceRefusal", "kind", wire::alternative<Playing>("playing", "Playing"),
        wire::alternative<SameFile>("same_file", "SameFile"), wire::alternative<NotAudio>("not_audio", "NotAudio"),
        wire::alternative<DurationMismatch>("duration_mismatch", "DurationMismatch",
                                            wire::field("current_ms", &DurationMismatch::current_ms),
                                            wire::field("replacement_ms", &DurationMismatch::replacement_ms)),
        wire::alternative<TargetTaken>("target_taken", "TargetTaken", wire::field("path", &TargetTaken::path)));
}

// The answer of check_track_replacement.
struct ReplacementCheck {
    AudioProbe current;
    std::optional<AudioProbe> replacement;  // none when the file cannot be opened or probed
    std::string target_path;
    bool adopts = false;  // the proposed file already is the destination and is taken over in place
    std::optional<ReplaceRefusal> refusal;
};

constexpr auto describe(wire::Tag<ReplacementCheck>) {
    using T = ReplacementCheck;
    return wire::record<T>("ReplacementCheck", wire::field("current", &T::current),
                           wire::field("replacement", &T::replacement), wire::field("target_path", &T::target_path),
                           wire::field("adopts", &T::adopts), wire::field("refusal", &T::refusal));
}

namespace fate {
struct Trashed {
    bool operator==(const Trashed&) const = default;
};
// The recycle bin refused the old file; it stays at `path`.
struct KeptAside {
    std::string path;
    std::string message;
    bool operator==(const KeptAside&) const = default;
};
}  // namespace fate

struct OldFileOutcome : std::variant<fate::Trashed, fate::KeptAside> {
    using variant::variant;
};

constexpr auto describe(wire::Tag<OldFileOutcome>) {
    using namespace fate;
    return wire::tagged_union<OldFileOutcome>(
        "OldFileOutcome", "kind", wire::alternative<Trashed>("trashed", "Trashed"),
        wire::alternative<KeptAside>("kept_aside", "KeptAside", wire::field("path", &KeptAside::path),
                                     wire::field("message", &KeptAside::message)));
}

namespace outcome {
// The check refused; nothing was touched.
struct Refused {
    ReplaceRefusal refusal;
};
struct Replaced {
    std::string file_path;
    OldFileOutcome old_file;
};
}  // namespace outcome

// The answer of replace_track_file.
struct ReplacementOutcome : std::variant<outcome::Refused, outcome::Replaced> {
    using variant::variant;
};

constexpr auto describe(wire::Tag<ReplacementOutcome>) {
    using namespace outcome;
    return wire::tagged_union<ReplacementOutcome>(
        "ReplacementOutcome", "kind", wire::alternative<Refused>("refused", "Refused", wire::field("refusal", &Refused::refusal)),
        wire::alternative<Replaced>("replaced", "Replaced", wire::field("file_path", &Replaced::file_path),
                                    wire::field("old_file", &Replaced::old_file)));
}

}  // namespace larkspin::library::replace
