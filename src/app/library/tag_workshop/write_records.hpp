#pragma once
// What the tag workshop's apply takes and what the apply and the undo answer:
// one track's change with the values it was planned against, the release cover
// asked for, a file the workshop could not handle, and the two summaries.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/error.hpp"
#include "core/tagio/tag_value.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::tag_workshop {

// One track to write: the proposed values (fields left out are not touched) and,
// for every field the write changes, the normalised value the file held when the
// change was planned ("" for a field the file did not carry).
struct TrackWrite {
    std::int64_t track_id = 0;
    tagio::FieldMap values;
    tagio::FieldMap expected;
    bool operator==(const TrackWrite&) const = default;
};

constexpr auto describe(wire::Tag<TrackWrite>) {
    using T = TrackWrite;
    return wire::record<T>("TrackWrite", wire::field("track_id", &T::track_id), wire::field("values", &T::values),
                           wire::field("expected", &T::expected));
}

// The release whose front cover the apply fetches for the albums it wrote.
struct CoverRequest {
    std::string release_mbid;
    std::optional<std::string> release_group_mbid;
    bool has_front_cover = false;  // the cover archive holds a front cover of the release itself
    bool operator==(const CoverRequest&) const = default;
};

constexpr auto describe(wire::Tag<CoverRequest>) {
    using T = CoverRequest;
    return wire::record<T>("CoverRequest", wire::field("release_mbid", &T::release_mbid),
                           wire::field("release_group_mbid", &T::release_group_mbid),
                           wire::field("has_front_cover", &T::has_front_cover));
}

// One file the apply refused, failed or only partly completed, or the undo did
// not restore. The apply always knows the track; an undo's journal row may not.
struct FileProblem {
    std::optional<std::int64_t> track_id;
    std::string file_path;  // "" when the apply found no file
    std::string reason;
    bool operator==(const FileProblem&) const = default;
};

constexpr auto describe(wire::Tag<FileProblem>) {
    using T = FileProblem;
    return wire::record<T>("FileProblem", wire::field("track_id", &T::track_id),
                           wire::field("file_path", &T::file_path), wire::field("reason", &T::reason));
}

// Why a file was refused or only partly handled.
inline constexpr std::string_view kMissing = "missing";              // no local file (apply), no hash (undo)
inline constexpr std::string_view kInvalid = "invalid";              // a proposed value is refused
inline constexpr std::string_view kChangedSince = "changed_since";   // the file is not as planned or written
inline constexpr std::string_view kInterrupted = "interrupted";      // written, but the journal was not told
inline constexpr std::string_view kDatabaseStale = "database_stale"; // the library's rows lag behind the file
inline constexpr std::string_view kTagWriteFailed = "tag write failed: ";
inline constexpr std::string_view kTagWriteJoin = "tag write join: ";
inline constexpr std::string_view kDatabaseErrorPrefix = "database error: ";

// A failed database step as a reason: the error's text after "database error: "
// (which a database error's own text already begins with).
inline std::string database_reason(const AppError& error) {
    if (error.as<AppError::Database>()) return error.to_string();
    return std::string(kDatabaseErrorPrefix) + error.to_string();
}

struct WorkshopApplyResult {
    std::optional<std::int64_t> batch_id;  // none when the batch was removed again
    std::uint32_t written = 0;
    std::uint32_t unchanged = 0;
    std::vector<std::int64_t> done;  // written and unchanged tracks, in the order handled
    std::vector<FileProblem> problems;
    bool cancelled = false;
    std::uint32_t covers = 0;  // albums whose cover was fetched and stored
    bool operator==(const WorkshopApplyResult&) const = default;
};

constexpr auto describe(wire::Tag<WorkshopApplyResult>) {
    using T = WorkshopApplyResult;
    return wire::record<T>("WorkshopApplyResult", wire::field("batch_id", &T::batch_id), wire::field("written", &T::written),
                           wire::field("unchanged", &T::unchanged), wire::field("done", &T::done),
                           wire::field("problems", &T::problems), wire::field("cancelled", &T::cancelled),
                           wire::field("covers", &T::covers));
}

struct WorkshopUndoResult {
    std::uint32_t restored = 0;
    std::vector<FileProblem> refused;
    bool cancelled = false;
    bool done = false;  // the batch was settled as fully undone
    bool operator==(const WorkshopUndoResult&) const = default;
};

constexpr auto describe(wire::Tag<WorkshopUndoResult>) {
    using T = WorkshopUndoResult;
    return wire::record<T>("WorkshopUndoResult", wire::field("restored", &T::restored), wire::field("refused", &T::refused),
                           wire::field("cancelled", &T::cancelled), wire::field("done", &T::done));
}

}  // namespace larkspin::tag_workshop
