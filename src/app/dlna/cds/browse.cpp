/*
 * Answers Browse requests by running fixed SQL statements through the connection pool and writing
 * the rows as DIDL text. browse() parses the object id and sends it either to metadata(), for the
 * object's own entry, or to children(), which picks a listing by object kind. The listings of
 * artists, albums, genres and playlists go through three shared helpers, which learn the total
 * first, tell it to the memo, then read the page and append it to the lead text. Folder kinds are
 * handed to the folders functions. Database errors travel up unchanged as tl::unexpected, while an
 * object that is not found becomes an empty result.
 */
#include "app/dlna/cds/browse.hpp"

#include <algorithm>
#include <span>

#include "app/dlna/cds/folder_listings.hpp"
#include "app/dlna/cds/folder_tree.hpp"
#include "app/dlna/cds/statements.hpp"
#include "app/dlna/root_labels.hpp"
#include "app/dlna/server/dlna_state.hpp"

namespace larkspin::dlna::cds {

namespace {

// The largest count paging_of accepts. It has to agree with the default of Paging::limit, since a
// count outside 1..500 falls back to that default: 20 stays 20, but 501 and 0 both give 500.
constexpr std::int64_t kMaxPage = 500;

// Albums with at least one served track. These pieces are macros because adjacent string literals
// join at compile time, which lets each statement stay a constexpr view. The track table has no
// alias here, so this uses the plain served condition; the _T form is for statements that call the
// table t.
#define SERVED_ALBUMS \
    "(SELECT album_id FROM track WHERE album_id IS NOT NULL AND " LARKSPIN_DLNA_SERVED ")"
// Correlated subquery: the statement around it must name the artist table ar. An album without
// served tracks does not add to the count.
#define ARTIST_ALBUM_COUNT "(SELECT COUNT(*) FROM album al WHERE al.artist_id = ar.id AND al.id IN " SERVED_ALBUMS ")"
// Needs the album table to be named al in the surrounding statement, and brings its own t for the
// served condition.
#define ALBUM_TRACK_COUNT \
    "(SELECT COUNT(*) FROM track t WHERE t.album_id = al.id AND " LARKSPIN_DLNA_SERVED_T ")"
// A derived table, so that the statements around it can filter on the computed track count and
// also return it as the child count.
#define GENRE_LISTING                                                                                  \
    "(SELECT g.id, g.name, (SELECT COUNT(*) FROM track_genre tg JOIN track t ON t.id = tg.track_id\n"  \
    "                       WHERE tg.genre_id = g.id AND " LARKSPIN_DLNA_SERVED_T ") AS tracks\n"     \
    " FROM genre g)"
// Counts playlist entries rather than distinct tracks, leaving out entries whose track is not
// served. The position and updated_at columns are carried along because the page statement sorts
// by them outside this subquery.
#define PLAYLIST_LISTING                                                                                  \
    "(SELECT p.id, p.name, p.position, p.updated_at,\n"                                                  \
    "        (SELECT COUNT(*) FROM playlist_track pt JOIN track t ON t.id = pt.track_id\n"               \
    "         WHERE pt.playlist_id = p.id AND " LARKSPIN_DLNA_SERVED_T ") AS tracks\n"                  \
    " FROM playlist p)"

// The column order is a contract: root_counts copies the columns by index and container_metadata
// picks one by the same index, so artists are 0, albums 1, genres 2, playlists 3 and folders 4.
// Playlists are counted without a served condition, as the playlist listing shows empty ones too.
constexpr std::string_view kRootCounts =
    "SELECT (SELECT COUNT(*) FROM artist ar WHERE " ARTIST_ALBUM_COUNT " > 0),\n"
    "       (SELECT COUNT(*) FROM album WHERE id IN " SERVED_ALBUMS "),\n"
    "       (SELECT COUNT(*) FROM " GENRE_LISTING " WHERE tracks > 0),\n"
    "       (SELECT COUNT(*) FROM playlist),\n"
    "       (SELECT COUNT(*) FROM library_folder WHERE " LARKSPIN_DLNA_LOCAL_FOLDER ")";

// Has to select the same artists as kArtistsPage, or TotalMatches would disagree with what a
// client collects by paging.
constexpr std::string_view kArtistsCount =
    "SELECT COUNT(*) FROM artist ar WHERE " ARTIST_ALBUM_COUNT " > 0";
// The inner select gives the album count a name the outer WHERE can test, and carries
// canonical_name for sorting although it is not returned.
constexpr std::string_view kArtistsPage =
    "SELECT id, name AS title, albums AS children FROM (\n"
    "  SELECT ar.id, ar.name, ar.canonical_name, " ARTIST_ALBUM_COUNT " AS albums FROM artist ar)\n"
    "WHERE albums > 0\n"
    "ORDER BY canonical_name\n"
    "LIMIT ? OFFSET ?";
// Unlike the listing, this does not ask for albums above 0: an artist whose albums have no served
// track is still found by id, with 0 children.
constexpr std::string_view kArtistMetadata =
    "SELECT ar.id AS id, ar.name AS title, " ARTIST_ALBUM_COUNT " AS children FROM artist ar WHERE ar.id = ?";

constexpr std::string_view kArtistAlbumsCount =
    "SELECT COUNT(*) FROM album al WHERE al.artist_id = ? AND al.id IN " SERVED_ALBUMS;
// Parameters are bound in the order key, limit, offset, in the keyed page statements below as
// well. SQLite sorts NULL first, so albums without a year lead the list. The id at the end settles
// ties, which keeps an album from moving between pages.
constexpr std::string_view kArtistAlbumsPage =
    "SELECT al.id AS id, al.title AS title, " ALBUM_TRACK_COUNT " AS children FROM album al\n"
    "WHERE al.artist_id = ? AND al.id IN " SERVED_ALBUMS "\n"
    "ORDER BY al.year, al.canonical_title, al.id\n"
    "LIMIT ? OFFSET ?";
constexpr std::string_view kAlbumsCount = "SELECT COUNT(*) FROM album al WHERE al.id IN " SERVED_ALBUMS;
constexpr std::string_view kAlbumsPage =
    "SELECT al.id AS id, al.title AS title, " ALBUM_TRACK_COUNT " AS children FROM album al\n"
    "WHERE al.id IN " SERVED_ALBUMS "\n"
    "ORDER BY al.canonical_title, al.id\n"
    "LIMIT ? OFFSET ?";
// Has no served condition on the album itself, so an album with no served tracks still has an
// entry, with 0 children.
constexpr std::string_view kAlbumMetadata =
    "SELECT al.id AS id, al.title AS title, " ALBUM_TRACK_COUNT " AS children FROM album al WHERE al.id = ?";

// Every served track of the album in order: the count and the page in one read.
constexpr std::string_view kAlbumTrackIds =
    "SELECT t.id FROM track t\n"
    "WHERE t.album_id = ? AND " LARKSPIN_DLNA_SERVED_T "\n"
    "ORDER BY t.disc_number, t.track_number, t.title, t.id";

constexpr std::string_view kGenresCount = "SELECT COUNT(*) FROM " GENRE_LISTING " WHERE tracks > 0";
// FOLD is not one of SQLite's built-in collations, so the connection must have it registered
// before this statement can be prepared.
constexpr std::string_view kGenresPage =
    "SELECT id, name AS title, tracks AS children FROM " GENRE_LISTING "\n"
    "WHERE tracks > 0\n"
    "ORDER BY name COLLATE FOLD, id\n"
    "LIMIT ? OFFSET ?";
// Finds a genre even when its track count is 0, though the listing leaves such a genre out.
constexpr std::string_view kGenreMetadata =
    "SELECT id, name AS title, tracks AS children FROM " GENRE_LISTING " WHERE id = ?";
constexpr std::string_view kGenreTracksCount =
    "SELECT COUNT(*) FROM track_genre tg JOIN track t ON t.id = tg.track_id\n"
    "WHERE tg.genre_id = ? AND " LARKSPIN_DLNA_SERVED_T;
// The track select must already supply the aliases t and al, because the joins added here refer to
// them. The album artist is a LEFT JOIN used for sorting alone: an inner join would drop tracks
// without one, and the page would fall short of kGenreTracksCount.
constexpr std::string_view kGenreTracksPage = LARKSPIN_DLNA_TRACK_SELECT
    "JOIN track_genre tg ON tg.track_id = t.id\n"
    "LEFT JOIN artist aa ON aa.id = al.artist_id\n"
    "WHERE tg.genre_id = ? AND " LARKSPIN_DLNA_SERVED_T "\n"
    "ORDER BY aa.canonical_name, al.canonical_title, al.id, t.disc_number, t.track_number, t.id\n"
    "LIMIT ? OFFSET ?";

constexpr std::string_view kPlaylistsCount = "SELECT COUNT(*) FROM playlist";
// Playlists that share a position are ordered by the latest update first, then by id.
constexpr std::string_view kPlaylistsPage =
    "SELECT id, name AS title, tracks AS children FROM " PLAYLIST_LISTING "\n"
    "ORDER BY position, updated_at DESC, id\n"
    "LIMIT ? OFFSET ?";
constexpr std::string_view kPlaylistMetadata =
    "SELECT id, name AS title, tracks AS children FROM " PLAYLIST_LISTING " WHERE id = ?";
constexpr std::string_view kPlaylistTracksCount =
    "SELECT COUNT(*) FROM playlist_track pt JOIN track t ON t.id = pt.track_id\n"
    "WHERE pt.playlist_id = ? AND " LARKSPIN_DLNA_SERVED_T;
// A track entered in the playlist at two positions comes out twice, which matches the count
// statement, as both go through playlist_track.
constexpr std::string_view kPlaylistTracksPage = LARKSPIN_DLNA_TRACK_SELECT
    "JOIN playlist_track pt ON pt.track_id = t.id\n"
    "WHERE pt.playlist_id = ? AND " LARKSPIN_DLNA_SERVED_T "\n"
    "ORDER BY pt.position, t.id\n"
    "LIMIT ? OFFSET ?";

// The served condition applies to metadata too: a track that exists but is not served gives no
// row, and track_item then reports none.
constexpr std::string_view kTrackMetadata = LARKSPIN_DLNA_TRACK_SELECT
    "WHERE t.id = ? AND " LARKSPIN_DLNA_SERVED_T;

#undef SERVED_ALBUMS
#undef ARTIST_ALBUM_COUNT
#undef ALBUM_TRACK_COUNT
#undef GENRE_LISTING
#undef PLAYLIST_LISTING

// A fixed entry, so asking for the root's metadata needs no database read. Its childCount must
// follow the number of top containers, which is also the number of columns in kRootCounts. The
// parent -1 is the ContentDirectory convention for the root.
constexpr std::string_view kRootEntry =
    "<container id=\"0\" parentID=\"-1\" restricted=\"1\" childCount=\"5\"><dc:title>Larkspin</dc:title>"
    "<upnp:class>object.container</upnp:class></container>";

// Built without a form or lead, so callers pass it through in_form and led before returning it.
BrowseResult empty_result() { return didl::single_result(std::nullopt); }

// A count statement, then the page of containers, each a child of `parent`.
tl::expected<BrowseResult, DatabaseError> container_page(db::Pool& pool, std::string_view count_sql,
                                                         std::string_view page_sql,
                                                         std::optional<std::int64_t> key,
                                                         ObjectKind child_kind, const std::string& parent,
                                                         const Paging& page, didl::Form form, std::string lead,
                                                         const WalkMemo* memo) {
    // Whether a key is given decides how many values are bound, so a caller passing nullopt must
    // supply statements without a key placeholder, and one passing a key must supply both
    // statements with it first.
    auto total = key ? count_of(pool, count_sql, *key) : count_of(pool, count_sql);
    if (!total) return tl::unexpected(total.error());
    // Told before the page is read, so that a listener can start on the next page while this one
    // is still being built.
    if (memo) memo->tell_total(*total);
    auto rows = key ? container_rows(pool, page_sql, *key, page.limit, page.offset)
                    : container_rows(pool, page_sql, page.limit, page.offset);
    if (!rows) return tl::unexpected(rows.error());
    // The lead's buffer becomes the output buffer and the entries are appended to it, so the
    // finished page is not copied behind the lead.
    std::string out = std::move(lead);
    didl::open_document(out, rows->size(), form);
    for (const auto& row : *rows) {
        didl::append_container(out, ObjectId{child_kind, row.id, {}}.format(), parent, row.title, row.children,
                               form);
    }
    didl::close_document(out, form);
    // The number returned is this page's rows and the total comes from the count. With 23 albums,
    // a limit of 10 and an offset of 20, that is 3 returned of 23; an offset of 30 gives 0
    // returned, still of 23.
    return BrowseResult{std::move(out), static_cast<std::int64_t>(rows->size()), *total};
}

// The counterpart of container_page for tracks. The key is required here, and the base URL is
// passed on for the items that items_result writes.
tl::expected<BrowseResult, DatabaseError> track_page(db::Pool& pool, std::string_view count_sql,
                                                     std::string_view page_sql, std::int64_t key,
                                                     const std::string& parent, std::string_view base_url,
                                                     const Paging& page, didl::Form form, std::string lead,
                                                     const WalkMemo* memo) {
    auto total = count_of(pool, count_sql, key);
    if (!total) return tl::unexpected(total.error());
    if (memo) memo->tell_total(*total);
    auto rows = track_rows(pool, page_sql, key, page.limit, page.offset);
    if (!rows) return tl::unexpected(rows.error());
    return didl::items_result(base_url, parent, *rows, *total, form, std::move(lead));
}

// The container's tracks from the ids of all of them in order: TotalMatches
// is their number and only the page's rows are read in full.
tl::expected<BrowseResult, DatabaseError> ordered_track_page(db::Pool& pool, std::string_view ids_sql,
                                                             std::int64_t key, const std::string& parent,
                                                             std::string_view base_url, const Paging& page,
                                                             didl::Form form, std::string lead,
                                                             const WalkMemo* memo) {
    // One read fixes both the order and the total, so no separate count statement can disagree
    // with the list being cut.
    auto ids = id_column(pool, ids_sql, key);
    if (!ids) return tl::unexpected(ids.error());
    const auto total = static_cast<std::int64_t>(ids->size());
    if (memo) memo->tell_total(total);
    // Both ends are clamped to the list, because subspan has undefined behaviour when it starts
    // past the end. With 12 tracks and a limit of 5, offset 10 gives the range 10 to 12, and
    // offset 40 gives 12 to 12, an empty page that still reports 12 as its total.
    const std::int64_t first = std::min(page.offset, total);
    const std::int64_t last = std::min(first + page.limit, total);
    std::string out = std::move(lead);
    didl::open_document(out, static_cast<std::size_t>(last - first), form);
    // The callback below holds this writer by reference, so it must outlive the
    // write_served_tracks call.
    const didl::ItemWriter items(base_url, parent, form);
    // The callback appends to the string it is handed, not to out directly, so parts of the page
    // can be written to separate buffers. Without a memo there is an empty helper and a helper
    // count of 1.
    auto written = write_served_tracks(
        pool, std::span(*ids).subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first)), out,
        [&](std::string& to, const DlnaTrackRow& row) { items.append(to, row); }, memo ? memo->helper : Helper{},
        memo ? memo->helpers : 1);
    if (!written) return tl::unexpected(written.error());
    didl::close_document(out, form);
    // Returns the count the writer reports instead of last - first, so the number returned
    // describes the items in the text.
    return BrowseResult{std::move(out), *written, total};
}

// Picks the listing for the object's kind. Kinds that stand for a database row pass id.id on as
// the key; the top containers need no key.
tl::expected<BrowseResult, DatabaseError> children(const DlnaState& state, const ObjectId& id,
                                                   std::string_view base_url, const Paging& page, didl::Form form,
                                                   std::string lead, const WalkMemo* memo) {
    db::Pool& pool = *state.pool;
    switch (id.kind) {
        case ObjectKind::Root: {
            auto counts = root_counts(pool);
            if (!counts) return tl::unexpected(counts.error());
            // The root's children are paged in memory from the counts and a snapshot of the
            // labels. This builder takes neither form nor lead, so both are applied afterwards,
            // with in_form first: the lead is added to the converted result and is not converted
            // itself.
            auto top = didl::root_children_result(state.labels->snapshot(), *counts, page.limit, page.offset);
            return didl::led(std::move(lead), didl::in_form(std::move(top), form));
        }
        case ObjectKind::Artists: return artists(pool, page, form, std::move(lead), memo);
        case ObjectKind::Artist: return artist_albums(pool, id.id, page, form, std::move(lead), memo);
        case ObjectKind::Albums: return albums(pool, page, form, std::move(lead), memo);
        case ObjectKind::Album: return album_tracks(pool, id.id, base_url, page, form, std::move(lead), memo);
        case ObjectKind::Genres: return genres(pool, page, form, std::move(lead), memo);
        case ObjectKind::Genre: return genre_tracks(pool, id.id, base_url, page, form, std::move(lead), memo);
        case ObjectKind::Playlists: return playlists(pool, page, form, std::move(lead), memo);
        case ObjectKind::Playlist: return playlist_tracks(pool, id.id, base_url, page, form, std::move(lead), memo);
        case ObjectKind::Folders:
            // Takes no memo, unlike folder_children below, so a walk shares nothing through it
            // here.
            return folders::library_folders(pool, page.limit, page.offset, form, std::move(lead));
        case ObjectKind::Folder:
            return folders::folder_children(pool, id, base_url, page.limit, page.offset, form, std::move(lead),
                                            memo);
        // A track has no children and falls through to the empty result. The switch has no default
        // label, which lets a compiler warn when a new kind is not handled.
        case ObjectKind::Track: break;
    }
    return didl::led(std::move(lead), didl::in_form(empty_result(), form));
}

// The one entry of a container found by its row id, or none.
tl::expected<std::optional<std::string>, DatabaseError> row_container(db::Pool& pool, std::string_view sql,
                                                                      const ObjectId& id) {
    // The row id is the single value bound, so the statement must have exactly one placeholder.
    auto rows = container_rows(pool, sql, id.id);
    if (!rows) return tl::unexpected(rows.error());
    // Not found is a successful, empty optional, kept apart from the error case: browse() turns it
    // into an empty document, not a failure.
    if (rows->empty()) return std::optional<std::string>{};
    const ContainerRow& row = rows->front();
    return std::optional(didl::container_element(id.format(), id.parent(), row.title, row.children));
}

tl::expected<std::optional<std::string>, DatabaseError> metadata(const DlnaState& state, std::string_view text,
                                                                 std::string_view base_url) {
    // Text that is not a valid object id is treated like an object that does not exist.
    const auto id = ObjectId::parse(text);
    if (!id) return std::optional<std::string>{};
    // Tracks are handled here because their items need the base URL, which container_metadata does
    // not receive.
    if (id->kind == ObjectKind::Track) return track_item(*state.pool, id->id, base_url);
    return container_metadata(state, *id);
}

}  // namespace

// Values out of range leave Paging's defaults in place instead of failing: start 40 with count 0
// gives limit 500 and offset 40, and a negative start gives offset 0. The read-ahead code works
// out its next page with this function too, so a change here also moves the pages it requests.
Paging paging_of(const BrowseRequest& request) {
    Paging page;
    if (request.requested_count >= 1 && request.requested_count <= kMaxPage) page.limit = request.requested_count;
    if (request.starting_index > 0) page.offset = request.starting_index;
    return page;
}

tl::expected<RootCounts, DatabaseError> root_counts(db::Pool& pool) {
    return pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<RootCounts, DatabaseError> {
        // The statement comes from the connection's cache, so it is used entirely inside this
        // callback, while the connection is held.
        auto stmt = conn.cached(kRootCounts);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        // Value-initialised, so the counts are zeros if the step yields no row.
        RootCounts counts{};
        if (!*row) return counts;
        // The bound must match both the columns of kRootCounts and the size of RootCounts.
        for (int i = 0; i < 5; ++i) counts[static_cast<std::size_t>(i)] = (*stmt)->column_int64(i);
        return counts;
    });
}

// Like the other top containers, this one has no row of its own, so its ObjectId carries 0 as the
// row id. The nullopt selects the unkeyed binding that these two statements expect.
tl::expected<BrowseResult, DatabaseError> artists(db::Pool& pool, const Paging& page, didl::Form form,
                                                  std::string lead, const WalkMemo* memo) {
    return container_page(pool, kArtistsCount, kArtistsPage, std::nullopt, ObjectKind::Artist,
                          ObjectId{ObjectKind::Artists, 0, {}}.format(), page, form, std::move(lead), memo);
}

// The artist's existence is not checked: an unknown id matches no albums and gives an empty page
// with a total of 0. The same holds for the album, genre and playlist listings.
tl::expected<BrowseResult, DatabaseError> artist_albums(db::Pool& pool, std::int64_t artist_id, const Paging& page,
                                                        didl::Form form, std::string lead, const WalkMemo* memo) {
    return container_page(pool, kArtistAlbumsCount, kArtistAlbumsPage, artist_id, ObjectKind::Album,
                          ObjectId{ObjectKind::Artist, artist_id, {}}.format(), page, form, std::move(lead), memo);
}

tl::expected<BrowseResult, DatabaseError> albums(db::Pool& pool, const Paging& page, didl::Form form,
                                                 std::string lead, const WalkMemo* memo) {
    return container_page(pool, kAlbumsCount, kAlbumsPage, std::nullopt, ObjectKind::Album,
                          ObjectId{ObjectKind::Albums, 0, {}}.format(), page, form, std::move(lead), memo);
}

// Goes through the id list instead of a count and a LIMIT page, which lets the page's tracks be
// written in parts by the memo's helpers.
tl::expected<BrowseResult, DatabaseError> album_tracks(db::Pool& pool, std::int64_t album_id,
                                                       std::string_view base_url, const Paging& page,
                                                       didl::Form form, std::string lead, const WalkMemo* memo) {
    return ordered_track_page(pool, kAlbumTrackIds, album_id, ObjectId{ObjectKind::Album, album_id, {}}.format(),
                              base_url, page, form, std::move(lead), memo);
}

tl::expected<BrowseResult, DatabaseError> genres(db::Pool& pool, const Paging& page, didl::Form form,
                                                 std::string lead, const WalkMemo* memo) {
    return container_page(pool, kGenresCount, kGenresPage, std::nullopt, ObjectKind::Genre,
                          ObjectId{ObjectKind::Genres, 0, {}}.format(), page, form, std::move(lead), memo);
}

// Its count and page statements must keep the same genre and served conditions, as the total comes
// from one and the items from the other.
tl::expected<BrowseResult, DatabaseError> genre_tracks(db::Pool& pool, std::int64_t genre_id,
                                                       std::string_view base_url, const Paging& page,
                                                       didl::Form form, std::string lead, const WalkMemo* memo) {
    return track_page(pool, kGenreTracksCount, kGenreTracksPage, genre_id,
                      ObjectId{ObjectKind::Genre, genre_id, {}}.format(), base_url, page, form, std::move(lead), memo);
}

tl::expected<BrowseResult, DatabaseError> playlists(db::Pool& pool, const Paging& page, didl::Form form,
                                                    std::string lead, const WalkMemo* memo) {
    return container_page(pool, kPlaylistsCount, kPlaylistsPage, std::nullopt, ObjectKind::Playlist,
                          ObjectId{ObjectKind::Playlists, 0, {}}.format(), page, form, std::move(lead), memo);
}

// Items name the playlist as their parent here, whereas track_item names the album for the same
// track.
tl::expected<BrowseResult, DatabaseError> playlist_tracks(db::Pool& pool, std::int64_t playlist_id,
                                                          std::string_view base_url, const Paging& page,
                                                          didl::Form form, std::string lead, const WalkMemo* memo) {
    return track_page(pool, kPlaylistTracksCount, kPlaylistTracksPage, playlist_id,
                      ObjectId{ObjectKind::Playlist, playlist_id, {}}.format(), base_url, page, form,
                      std::move(lead), memo);
}

tl::expected<std::optional<std::string>, DatabaseError> track_item(db::Pool& pool, std::int64_t track_id,
                                                                   std::string_view base_url) {
    auto rows = track_rows(pool, kTrackMetadata, track_id);
    if (!rows) return tl::unexpected(rows.error());
    if (rows->empty()) return std::optional<std::string>{};
    const auto& row = rows->front();
    // The album id is optional and is read only after the check. A track without an album is
    // placed under "0", the root's id.
    const std::string parent =
        row.album_id ? ObjectId{ObjectKind::Album, *row.album_id, {}}.format() : std::string("0");
    return std::optional(didl::item_element(base_url, row, parent));
}

// Three ways to an entry: a constant for the root, a count and a label for the top containers, and
// a row lookup for the rest. Success with an empty optional means there is no such container.
tl::expected<std::optional<std::string>, DatabaseError> container_metadata(const DlnaState& state, const ObjectId& id) {
    db::Pool& pool = *state.pool;
    switch (id.kind) {
        case ObjectKind::Root: return std::optional<std::string>(kRootEntry);
        case ObjectKind::Artists:
        case ObjectKind::Albums:
        case ObjectKind::Genres:
        case ObjectKind::Playlists:
        case ObjectKind::Folders: {
            auto counts = root_counts(pool);
            if (!counts) return tl::unexpected(counts.error());
            // Maps the kind to its column in kRootCounts, so Genres reads index 2. Folders is what
            // remains for the last branch, because the case labels above admit just these five
            // kinds.
            const auto at = static_cast<std::size_t>(id.kind == ObjectKind::Artists     ? 0
                                                     : id.kind == ObjectKind::Albums    ? 1
                                                     : id.kind == ObjectKind::Genres    ? 2
                                                     : id.kind == ObjectKind::Playlists ? 3
                                                                                        : 4);
            return didl::container_for(id.kind, state.labels->snapshot(), (*counts)[at]);
        }
        case ObjectKind::Artist: return row_container(pool, kArtistMetadata, id);
        case ObjectKind::Album: return row_container(pool, kAlbumMetadata, id);
        case ObjectKind::Genre: return row_container(pool, kGenreMetadata, id);
        case ObjectKind::Playlist: return row_container(pool, kPlaylistMetadata, id);
        case ObjectKind::Folder: return folders::folder_metadata(pool, id);
        // metadata() has already taken tracks by this point, so this case is for other callers,
        // who get none.
        case ObjectKind::Track: break;
    }
    return std::optional<std::string>{};
}

// The lead goes into the result on every successful path, including the empty ones, so a caller
// can append its closing text without checking what was found. On an error the lead is not
// returned.
tl::expected<BrowseResult, DatabaseError> browse(const DlnaState& state, const BrowseRequest& request,
                                                 std::string_view base_url, didl::Form form, std::string lead,
                                                 const WalkMemo* memo) {
    // The metadata branch ignores the request's paging and does not use the memo, since it returns
    // at most one entry.
    if (request.browse_flag == BrowseFlag::Metadata) {
        auto entry = metadata(state, request.object_id, base_url);
        if (!entry) return tl::unexpected(entry.error());
        // An empty optional passes through single_result as well, which gives a missing object the
        // same empty document as empty_result().
        return didl::led(std::move(lead), didl::in_form(didl::single_result(std::move(*entry)), form));
    }
    const auto id = ObjectId::parse(request.object_id);
    if (!id) return didl::led(std::move(lead), didl::in_form(empty_result(), form));
    return children(state, *id, base_url, paging_of(request), form, std::move(lead), memo);
}

}  // namespace larkspin::dlna::cds
