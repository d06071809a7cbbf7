#include "app/scan/legacy_text.hpp"

#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/text/text_encoding.hpp"

namespace larkspin::scan::legacy_text {

namespace {

// (file_path, text) pairs of the folder's tracks: titles, album titles, credited
// artists, album artists, and an empty text for titles taken from file names.
constexpr std::string_view kSuspectTextsSql =
    "SELECT t.file_path, t.title AS text FROM track t WHERE t.folder_id = ?1"
    " UNION ALL"
    " SELECT t.file_path, al.title FROM track t JOIN album al ON al.id = t.album_id WHERE t.folder_id = ?1"
    " UNION ALL"
    " SELECT t.file_path, ar.name FROM track t JOIN track_artist ta ON ta.track_id = t.id"
    " JOIN artist ar ON ar.id = ta.artist_id WHERE t.folder_id = ?1"
    " UNION ALL"
    " SELECT t.file_path, aa.name FROM track t JOIN album al ON al.id = t.album_id"
    " JOIN artist aa ON aa.id = al.artist_id WHERE t.folder_id = ?1"
    " UNION ALL"
    " SELECT t.file_path, '' FROM track t WHERE t.folder_id = ?1 AND t.title_from_filename = 1";

// One (file_path, text) pair, read by column name: a text stored as another type
// fails the pass instead of being tested as the text its bytes spell.
struct StoredTextRow {
    std::string file_path;
    std::string text;
};
constexpr auto describe(wire::Tag<StoredTextRow>) {
    return wire::record<StoredTextRow>("StoredTextRow", wire::field("file_path", &StoredTextRow::file_path),
                                       wire::field("text", &StoredTextRow::text));
}

}  // namespace

tl::expected<SuspectTexts, DatabaseError> collect_suspect_texts(db::Pool& pool, std::int64_t folder_id) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<SuspectTexts, DatabaseError> {
        auto stmt = conn.bound(kSuspectTextsSql, folder_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto rows = db::read_rows<StoredTextRow>(**stmt);
        if (!rows) return tl::unexpected(rows.error());
        SuspectTexts suspects;
        for (auto& row : *rows) {
            if (!row.text.empty() && !text_encoding::looks_misdecoded(row.text)) continue;
            suspects[std::move(row.file_path)].push_back(std::move(row.text));
        }
        return suspects;
    });
}

}  // namespace larkspin::scan::legacy_text
