#pragma once
// A re-read file's artist credits against the stored ones. A user may have split
// an artist whose name holds comma-separated parts ("A, B & C" into "A" and
// "B & C"); a rescan must keep such a split, yet rebuild credits that no longer
// match the file. All statements run on the scan's write connection, in order;
// the first error ends the operation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/scan/write_context.hpp"
#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"
#include "core/scanner/extract/extracted_track.hpp"

namespace larkspin::scan {

struct StoredCredit {
    std::int64_t artist_id = 0;
    std::string name;
    bool operator==(const StoredCredit&) const = default;
};

// The credited names of a file: its credit text cut at "; ", blank pieces and
// repeats of a canonical name dropped. Empty without a credit.
std::vector<std::string> credited_names(const std::optional<std::string>& credit);

// True when `stored` (in position order) is a finer split of the file's names:
// fewer file names than stored ones, each file name either a stored name or cut
// at commas (",", "，", "、", "､") into stored names (blank pieces dropped), and
// the names so counted, each once, are the stored names in their order.
namespace folder {
bool joined_names_match(const std::vector<std::string>& stored, const std::vector<std::string>& file_names);
}  // namespace folder

// The keep decision of a changed file: the finer-split answer without exceptions.
bool stored_credits_are_finer_split(const std::vector<StoredCredit>& stored,
                                    const std::vector<std::string>& file_names);

// The track's credits in position order.
tl::expected<std::vector<StoredCredit>, DatabaseError> load_track_credits(db::SqliteConnection& conn,
                                                                          std::int64_t track_id);

// Replaces nothing: adds one "main" credit per id at positions 0, 1, 2, ...
tl::expected<void, DatabaseError> insert_track_credits(db::SqliteConnection& conn, std::int64_t track_id,
                                                       const std::vector<std::int64_t>& artist_ids);

struct CreditReconciliation {
    bool keep_stored = false;  // the stored credits are a user's finer split
    bool ids_changed = false;  // a deep rescan resolved the names to other artists
    bool rewritten = false;    // the credit rows were replaced from the file
};

// Reconciles the credits of an unchanged file with the record's credit (nothing
// happens without a credit text). A rewrite also sets the primary artist and,
// unless the ids changed, lets the track's album follow the new primary artist.
tl::expected<CreditReconciliation, DatabaseError> reconcile_credits(db::SqliteConnection& conn,
                                                                    const WriteContext& context,
                                                                    std::int64_t track_id,
                                                                    const scanner::extract::ExtractedTrack& record);

}  // namespace larkspin::scan
