#pragma once
// What the duplicate finder answers and what the trash command reads and
// answers.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin::library::duplicates {

struct DuplicateTrack {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> artist_name;  // the credited artists joined with ", "
    std::optional<std::string> album_title;
    std::string file_path;
    std::int64_t file_size = 0;
    std::optional<std::int64_t> bitrate;
    std::optional<std::int64_t> sample_rate;
    std::int64_t duration_ms = 0;
    std::int64_t added_at = 0;

    bool operator==(const DuplicateTrack&) const = default;
};

constexpr auto describe(wire::Tag<DuplicateTrack>) {
    using T = DuplicateTrack;
    return wire::record<T>("DuplicateTrack", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("artist_name", &T::artist_name), wire::field("album_title", &T::album_title),
                           wire::field("file_path", &T::file_path), wire::field("file_size", &T::file_size),
                           wire::field("bitrate", &T::bitrate), wire::field("sample_rate", &T::sample_rate),
                           wire::field("duration_ms", &T::duration_ms), wire::field("added_at", &T::added_at));
}

// Tracks whose files have the same content, oldest first; at least two.
struct DuplicateGroup {
    std::string file_hash;
    std::vector<DuplicateTrack> tracks;

    bool operator==(const DuplicateGroup&) const = default;
};

constexpr auto describe(wire::Tag<DuplicateGroup>) {
    return wire::record<DuplicateGroup>("DuplicateGroup", wire::field("file_hash", &DuplicateGroup::file_hash),
                                        wire::field("tracks", &DuplicateGroup::tracks));
}

// One group as the user decided it: the copy to keep and those to drop.
struct TrashGroup {
    std::int64_t keep_id = 0;
    std::vector<std::int64_t> trash_ids;
};

constexpr auto describe(wire::Tag<TrashGroup>) {
    return wire::record<TrashGroup>("TrashGroup", wire::field("keep_id", &TrashGroup::keep_id),
                                    wire::field("trash_ids", &TrashGroup::trash_ids));
}

// Why one file was not dropped.
namespace refusal {
struct Playing {};
struct Failed {
    std::string message;
};
struct KeptCopyGone {};
struct Missing {};
struct RowKept {
    std::string message;  // why the row could not be removed
};
}  // namespace refusal

struct TrashRefusal
    : std::variant<refusal::Playing, refusal::Failed, refusal::KeptCopyGone, refusal::Missing, refusal::RowKept> {
    using variant::variant;
};

constexpr auto describe(wire::Tag<TrashRefusal>) {
    using namespace refusal;
    return wire::tagged_union<TrashRefusal>(
        "TrashRefusal", "kind", wire::alternative<Playing>("playing", "Playing"),
        wire::alternative<Failed>("failed", "Failed", wire::field("message", &Failed::message)),
        wire::alternative<KeptCopyGone>("kept_copy_gone", "KeptCopyGone"),
        wire::alternative<Missing>("missing", "Missing"), wire::alternative<RowKept>("row_kept", "RowKept", wire::field("message", &RowKept::message)));
}

// The refusal as the trash warnings log it: the name, and the reason in quotes
// after it where there is one ("Failed(\"...\")").
std::string trash_refusal_log_text(const TrashRefusal& refusal);

struct TrashFailure {
    std::int64_t track_id = 0;
    std::string file_path;
    TrashRefusal reason;
};

constexpr auto describe(wire::Tag<TrashFailure>) {
    return wire::record<TrashFailure>("TrashFailure", wire::field("track_id", &TrashFailure::track_id),
                                      wire::field("file_path", &TrashFailure::file_path),
                                      wire::field("reason", &TrashFailure::reason));
}

struct TrashResult {
    std::int64_t trashed = 0;  // files in the trash whose track row is gone too
    std::vector<TrashFailure> failed;
};

constexpr auto describe(wire::Tag<TrashResult>) {
    return wire::record<TrashResult>("TrashResult", wire::field("trashed", &TrashResult::trashed),
                                     wire::field("failed", &TrashResult::failed));
}

}  // namespace larkspin::library::duplicates
