#pragma once
// Mirroring a tag edit, already written into the track's file, into the profile
// database: the track row, its credits, album, genres, composer tag and the
// album years, found or created through the scanner's own upserts so that the
// rows come out as a rescan of the file would leave them. One write transaction,
// which also stores the file's new stamp when it is given: either every change
// of the sync stays or none does. Blocking.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/edit/track_edit.hpp"
#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
class SqliteConnection;
}  // namespace larkspin::db

namespace larkspin::library::update {
struct FileStamp;
}  // namespace larkspin::library::update

namespace larkspin::library::db_sync {

// Texts the tag workshop hands over for edits that change only MusicBrainz ids;
// each is trimmed and counts as absent when empty.
struct EditSyncHints {
    std::optional<std::string> artist_text;        // the credit when only the artist ids change
    std::optional<std::string> album_artist_text;  // the album artist when only its id changes
    std::optional<std::string> album_artist_name;  // the name paired with the album artist's id
};

enum class RenameKind { Artist, Album, Genre };

// apply_edit_with_hints without hints.
tl::expected<void, AppError> apply_edit(db::Pool& pool, const edit::TrackEdit& edit, std::int64_t track_id,
                                        const update::FileStamp* stamp = nullptr);

// `stamp`, when given, is the written file's (update::read_file_stamp): the
// track takes it only together with the rows that match it.
tl::expected<void, AppError> apply_edit_with_hints(db::Pool& pool, std::int64_t track_id, const edit::TrackEdit& edit,
                                                   const EditSyncHints& hints,
                                                   const update::FileStamp* stamp = nullptr);

// The sync's statements alone, on `tx`: a write transaction the caller holds
// open (update::lock_for_file_write), so that a file rewritten under that lock
// and its rows are committed together.
tl::expected<void, AppError> sync_rows(db::SqliteConnection& tx, std::int64_t track_id, const edit::TrackEdit& edit,
                                       const EditSyncHints& hints = {});

// The MusicBrainz id to give `name` from the artists in `artist_ids` that share
// its canonical name: the one spelled exactly as `name` wins at once (even
// without an id), else the first such artist that has an id.
tl::expected<std::optional<std::string>, DatabaseError> credited_artist_mbid(db::SqliteConnection& conn,
                                                                            const std::vector<std::int64_t>& artist_ids,
                                                                            std::string_view name);

// Writes `name` (and its pinyin) onto the row when it is spelled otherwise.
tl::expected<void, DatabaseError> rename_if_respelled(db::SqliteConnection& conn, RenameKind kind, std::int64_t id,
                                                      std::string_view name);

}  // namespace larkspin::library::db_sync
