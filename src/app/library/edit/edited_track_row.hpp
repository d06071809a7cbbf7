#pragma once
// The stored row of a track that a tag edit is about to change, read by column
// name: a value of another type fails the edit before its file is touched,
// instead of the edit writing to a path spelled by whatever bytes were stored.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::library::edit {

struct EditedTrackRow {
    std::int64_t id = 0;
    std::string file_path;
    std::optional<std::int64_t> primary_artist;
    std::optional<std::int64_t> album_id;
};

constexpr auto describe(wire::Tag<EditedTrackRow>) {
    using R = EditedTrackRow;
    return wire::record<R>("EditedTrackRow", wire::field("id", &R::id), wire::field("file_path", &R::file_path),
                           wire::field("primary_artist", &R::primary_artist), wire::field("album_id", &R::album_id));
}

}  // namespace larkspin::library::edit
