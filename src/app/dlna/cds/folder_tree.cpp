#include "app/dlna/cds/folder_tree.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "app/dlna/cds/folder_listings.hpp"
#include "app/dlna/cds/rows_in_place.hpp"
#include "app/dlna/cds/statements.hpp"
#include "core/base/strings.hpp"
#include "core/db/collation.hpp"

namespace larkspin::dlna::cds {

namespace {

// Local library paths on this system are separated by "/", as the paths below a
// network root are: one separator serves both, where Windows paths take a backslash.
constexpr char kSeparator = '/';

}  // namespace

FolderScope folder_scope(std::int64_t library_id, std::string_view root, const std::vector<std::string>& segments) {
    std::string path(root);
    if (!segments.empty()) {
        while (!path.empty() && path.back() == kSeparator) path.pop_back();
        for (const auto& segment : segments) {
            path += kSeparator;
            path += segment;
        }
    }
    if (!path.ends_with(kSeparator)) path += kSeparator;
    std::string upper = path;
    upper.back() = static_cast<char>(kSeparator + 1);
    return FolderScope{std::move(path), std::move(upper), library_id};
}

}  // namespace larkspin::dlna::cds

namespace larkspin::dlna::cds::folders {

namespace {

constexpr std::string_view kResolveFolder = "SELECT library_id, path FROM library_folder WHERE id = ?";
// Every served track below the folder: one read serves the sub-folders, the
// direct count and the direct tracks' order. Every path in [lo, hi) starts with
// lo, since the two differ only in their last byte and hi's is the next one.
// The library's unique path index holds the id and the path, so the read never
// touches a track's row: the unserved tracks, few and found in the availability
// index, are read first and left out by id instead of by testing each row's
// flag; network paths are left out by the path each row gives. A commit
// between the two reads moves the data version, so the listing is not kept past
// the page it serves, like the page's own rows, which are read apart too.
constexpr std::string_view kUnservedIds =
    "SELECT id FROM track WHERE library_id = ?1 AND is_available < 1\n"
    "UNION ALL SELECT id FROM track WHERE library_id = ?1 AND is_available > 1";
constexpr std::string_view kTracksBelow =
    "SELECT id, file_path FROM track WHERE library_id = ?1 AND file_path >= ?2 AND file_path < ?3";
constexpr std::string_view kLibraryFoldersCount =
    "SELECT COUNT(*) FROM library_folder WHERE " LARKSPIN_DLNA_LOCAL_FOLDER;
constexpr std::string_view kLibraryFoldersPage =
    "SELECT id, library_id, path FROM library_folder WHERE " LARKSPIN_DLNA_LOCAL_FOLDER "\n"
    "ORDER BY path COLLATE FOLD, id\n"
    "LIMIT ? OFFSET ?";
// A library folder by column name: a library id or a path of another type fails
// the browse instead of listing a folder of library 0 or a path made of its bytes.
// A NULL reads 0 or "".
struct LibraryFolderRow {
    std::int64_t id = 0;
    std::int64_t library_id = 0;
    std::string path;
};
constexpr auto describe(wire::Tag<LibraryFolderRow>) {
    using R = LibraryFolderRow;
    // The look-up by id reads no id column: the id it was given stands.
    return wire::record<R>("LibraryFolderRow", wire::field("id", &R::id).default_init(),
                           wire::field("library_id", &R::library_id), wire::field("path", &R::path));
}
constexpr bool null_reads_zero(wire::Tag<LibraryFolderRow>) { return true; }

tl::expected<std::optional<LibraryFolderRow>, DatabaseError> library_folder(db::Pool& pool, std::int64_t id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<LibraryFolderRow>, DatabaseError> {
            auto stmt = conn.bound(kResolveFolder, id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<LibraryFolderRow>{};
            auto folder = db::read_row<LibraryFolderRow>(**stmt);
            if (!folder) return tl::unexpected(std::move(folder.error()));
            folder->id = id;
            return std::optional(std::move(*folder));
        });
}

// Every served track below a folder, with the rest of its path after the
// folder's own path; the rests lie end to end in one buffer.
struct TracksBelow {
    struct Track {
        std::int64_t id = 0;
        std::size_t at = 0;
        std::size_t size = 0;
    };
    std::string prefix;  // the folder's own path, which every path starts with
    std::string rests;
    std::vector<Track> tracks;

    std::string_view rest(const Track& t) const { return std::string_view(rests).substr(t.at, t.size); }
};
using TrackBelow = TracksBelow::Track;

tl::expected<std::vector<std::int64_t>, DatabaseError> unserved_ids(db::SqliteConnection& conn,
                                                                    std::int64_t library_id) {
    auto ids = db::int64_column(conn, kUnservedIds, library_id);
    if (ids) std::sort(ids->begin(), ids->end());
    return ids;
}

// A track below a folder by column name, each read into one reused record: a
// path whose bytes are no UTF-8 fails the browse instead of naming a folder by
// its bytes. Only a text can lie in a folder's range; a NULL path reads as the
// folder's own.
struct BelowRow {
    std::int64_t id = 0;
    std::optional<std::string> file_path;
};
constexpr auto describe(wire::Tag<BelowRow>) {
    return wire::record<BelowRow>("BelowRow", wire::field("id", &BelowRow::id),
                                  wire::field("file_path", &BelowRow::file_path));
}

tl::expected<TracksBelow, DatabaseError> tracks_below(db::Pool& pool, const FolderScope& scope) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<TracksBelow, DatabaseError> {
        auto unserved = unserved_ids(conn, scope.library_id);
        if (!unserved) return tl::unexpected(unserved.error());
        auto stmt = conn.bound(kTracksBelow, scope.library_id, scope.prefix, scope.upper);
        if (!stmt) return tl::unexpected(stmt.error());
        TracksBelow out;
        out.prefix = scope.prefix;
        const RowsInPlace<BelowRow> rows(**stmt);
        BelowRow below;
        for (;;) {
            auto more = (*stmt)->step();
            if (!more) return tl::unexpected(more.error());
            if (!*more) return out;
            if (auto read = rows.read(below); !read) {
                (*stmt)->reset();
                return tl::unexpected(std::move(read.error()));
            }
            const std::int64_t id = below.id;
            if (!unserved->empty() && std::binary_search(unserved->begin(), unserved->end(), id)) continue;
            const std::string_view path = below.file_path ? std::string_view(*below.file_path) : scope.prefix;
            if (is_network_path(path)) continue;
            const std::string_view rest = path.substr(scope.prefix.size());
            out.tracks.push_back(TrackBelow{id, out.rests.size(), rest.size()});
            out.rests += rest;
        }
    });
}

// Case-insensitively, equal names in byte order: Rock before rock.
bool subfolder_before(const Subfolder& a, const Subfolder& b) {
    if (const int folded = collation::fold_compare(a.name, b.name); folded != 0) return folded < 0;
    return a.name < b.name;
}

bool is_ascii_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The first eight bytes of `text` as one number, zeros after its end: numbers
// in the order of the texts' first eight bytes, so most comparisons take one.
std::uint64_t leading_bytes(std::string_view text) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        key = (key << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
    }
    return key;
}

// The direct tracks' ids by path case-insensitively, then by id; the paths'
// fold keys are made once when some path needs more than the ASCII order.
std::vector<std::int64_t> ids_in_path_order(const TracksBelow& below, std::vector<const TrackBelow*> tracks) {
    const bool ascii =
        is_ascii_text(below.prefix) &&
        std::all_of(tracks.begin(), tracks.end(), [&](const TrackBelow* t) { return is_ascii_text(below.rest(*t)); });
    if (ascii) {
        // For ASCII texts the folded order is the lower-cased bytes, then the
        // bytes; and the prefix all of them share decides nothing, so the rests
        // are compared, lower-cased once into one buffer.
        const std::string lowered = base::to_lower_ascii(below.rests);
        struct Keyed {
            std::uint64_t leading;
            std::string_view folded;
            const TrackBelow* track;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(tracks.size());
        for (const TrackBelow* t : tracks) {
            const std::string_view folded = std::string_view(lowered).substr(t->at, t->size);
            keyed.push_back(Keyed{leading_bytes(folded), folded, t});
        }
        std::sort(keyed.begin(), keyed.end(), [&below](const Keyed& a, const Keyed& b) {
            if (a.leading != b.leading) return a.leading < b.leading;
            if (const int folded = a.folded.compare(b.folded); folded != 0) return folded < 0;
            if (const int bytes = below.rest(*a.track).compare(below.rest(*b.track)); bytes != 0) return bytes < 0;
            return a.track->id < b.track->id;
        });
        for (std::size_t i = 0; i < keyed.size(); ++i) tracks[i] = keyed[i].track;
    } else {
        std::vector<std::pair<collation::FoldKey, const TrackBelow*>> keyed;
        keyed.reserve(tracks.size());
        for (const TrackBelow* t : tracks) {
            keyed.emplace_back(collation::fold_key(below.prefix + std::string(below.rest(*t))), t);
        }
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            return a.second->id < b.second->id;
        });
        for (std::size_t i = 0; i < keyed.size(); ++i) tracks[i] = keyed[i].second;
    }
    std::vector<std::int64_t> ids;
    ids.reserve(tracks.size());
    for (const TrackBelow* t : tracks) ids.push_back(t->id);
    return ids;
}

// What one folder holds: its sub-folders in order, and its direct tracks.
struct FolderContents {
    std::vector<Subfolder> subfolders;
    std::vector<const TrackBelow*> direct;
};

FolderContents contents_of(const TracksBelow& below) {
    // (sub-folder name, first component below it), each pair once.
    std::vector<std::pair<std::string_view, std::string_view>> entries;
    FolderContents out;
    for (const TrackBelow& track : below.tracks) {
        const std::string_view rest = below.rest(track);
        const auto cut = rest.find(kSeparator);
        if (cut == std::string_view::npos) {
            out.direct.push_back(&track);
            continue;
        }
        const std::string_view inner = rest.substr(cut + 1);
        entries.emplace_back(rest.substr(0, cut), inner.substr(0, inner.find(kSeparator)));
    }
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    for (const auto& [name, child] : entries) {
        if (out.subfolders.empty() || out.subfolders.back().name != name) {
            out.subfolders.push_back({std::string(name), 0});
        }
        ++out.subfolders.back().children;
    }
    std::sort(out.subfolders.begin(), out.subfolders.end(), subfolder_before);
    return out;
}

}  // namespace

tl::expected<std::optional<FolderScope>, DatabaseError> resolve_folder(db::Pool& pool, const ObjectId& folder) {
    auto row = library_folder(pool, folder.id);
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<FolderScope>{};
    return std::optional(folder_scope((*row)->library_id, (*row)->path, folder.segments));
}

tl::expected<std::int64_t, DatabaseError> folder_child_count(db::Pool& pool, const FolderScope& scope) {
    auto below = tracks_below(pool, scope);
    if (!below) return tl::unexpected(below.error());
    const FolderContents contents = contents_of(*below);
    return static_cast<std::int64_t>(contents.subfolders.size() + contents.direct.size());
}

tl::expected<BrowseResult, DatabaseError> library_folders(db::Pool& pool, std::int64_t limit, std::int64_t offset,
                                                          didl::Form form, std::string lead) {
    auto total = count_of(pool, kLibraryFoldersCount);
    if (!total) return tl::unexpected(total.error());
    auto rows = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<LibraryFolderRow>, DatabaseError> {
            auto stmt = conn.bound(kLibraryFoldersPage, limit, offset);
            if (!stmt) return tl::unexpected(stmt.error());
            return db::read_rows<LibraryFolderRow>(**stmt);
        });
    if (!rows) return tl::unexpected(rows.error());
    const std::string parent = ObjectId{ObjectKind::Folders, 0, {}}.format();
    std::string out = std::move(lead);
    didl::open_document(out, rows->size(), form);
    for (const auto& row : *rows) {
        auto count = folder_child_count(pool, folder_scope(row.library_id, row.path, {}));
        if (!count) return tl::unexpected(count.error());
        didl::append_container(out, ObjectId{ObjectKind::Folder, row.id, {}}.format(), parent, row.path, *count,
                               form);
    }
    didl::close_document(out, form);
    return BrowseResult{std::move(out), static_cast<std::int64_t>(rows->size()), *total};
}

namespace {

tl::expected<std::shared_ptr<const FolderListing>, DatabaseError> read_listing(db::Pool& pool,
                                                                               const FolderScope& scope) {
    auto below = tracks_below(pool, scope);
    if (!below) return tl::unexpected(below.error());
    FolderContents contents = contents_of(*below);
    auto listing = std::make_shared<FolderListing>();
    listing->direct_ids = ids_in_path_order(*below, std::move(contents.direct));
    listing->subfolders = std::move(contents.subfolders);
    return listing;
}

tl::expected<std::shared_ptr<const FolderListing>, DatabaseError> listing_of(db::Pool& pool, const FolderScope& scope,
                                                                             const WalkMemo* memo) {
    if (memo && memo->listings) {
        if (auto kept = memo->listings->find(memo->generation, scope)) return kept;
    }
    auto listing = read_listing(pool, scope);
    if (listing && memo && memo->listings) memo->listings->keep(memo->generation, scope, *listing);
    return listing;
}

}  // namespace

tl::expected<BrowseResult, DatabaseError> folder_children(db::Pool& pool, const ObjectId& folder,
                                                          std::string_view base_url, std::int64_t limit,
                                                          std::int64_t offset, didl::Form form, std::string lead,
                                                          const WalkMemo* memo) {
    auto scope = resolve_folder(pool, folder);
    if (!scope) return tl::unexpected(scope.error());
    if (!*scope) return didl::led(std::move(lead), didl::in_form(didl::single_result(std::nullopt), form));
    auto listing = listing_of(pool, **scope, memo);
    if (!listing) return tl::unexpected(listing.error());
    const auto& subs = (*listing)->subfolders;
    const auto& ids = (*listing)->direct_ids;
    const auto sub_count = static_cast<std::int64_t>(subs.size());
    const auto direct_count = static_cast<std::int64_t>(ids.size());
    if (memo) memo->tell_total(sub_count + direct_count);
    const std::string own = folder.format();

    std::string out = std::move(lead);
    didl::open_document(out, static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, sub_count + direct_count)),
                        form);
    std::int64_t written = 0;
    for (std::int64_t i = offset; i < sub_count && written < limit; ++i, ++written) {
        const auto& sub = subs[static_cast<std::size_t>(i)];
        ObjectId child = folder;
        child.segments.push_back(sub.name);
        didl::append_container(out, child.format(), own, sub.name, sub.children, form);
    }
    const std::int64_t remaining = limit - written;
    if (remaining >= 1) {
        const std::int64_t track_offset = std::max<std::int64_t>(offset - sub_count, 0);
        if (track_offset < direct_count) {
            const std::int64_t take = std::min(remaining, direct_count - track_offset);
            const didl::ItemWriter items(base_url, own, form);
            auto given = write_served_tracks(
                pool, std::span(ids).subspan(static_cast<std::size_t>(track_offset), static_cast<std::size_t>(take)),
                out, [&](std::string& to, const DlnaTrackRow& row) { items.append(to, row); },
                memo ? memo->helper : Helper{}, memo ? memo->helpers : 1);
            if (!given) return tl::unexpected(given.error());
            written += *given;
        }
    }
    didl::close_document(out, form);
    return BrowseResult{std::move(out), written, sub_count + direct_count};
}

tl::expected<std::optional<std::string>, DatabaseError> folder_metadata(db::Pool& pool, const ObjectId& folder) {
    auto row = library_folder(pool, folder.id);
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<std::string>{};
    auto count = folder_child_count(pool, folder_scope((*row)->library_id, (*row)->path, folder.segments));
    if (!count) return tl::unexpected(count.error());
    if (folder.segments.empty()) {
        return std::optional(didl::container_element(folder.format(), folder.parent(), (*row)->path, *count));
    }
    // A derived folder exists only while something lies below it.
    if (*count == 0) return std::optional<std::string>{};
    return std::optional(didl::container_element(folder.format(), folder.parent(), folder.segments.back(), *count));
}

}  // namespace larkspin::dlna::cds::folders
