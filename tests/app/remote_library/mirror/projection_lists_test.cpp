// The projection's playlists, playlist entries, saved queue and overview as
// the commands answer them: order, placeholder playlists, entries whose track
// is not cached, favourites of the right kind only, and the empty answers
// without a profile.
#include <gtest/gtest.h>

#include "app/remote_library/mirror/mirror_fixture.hpp"
#include "app/remote_library/mirror/remote_overview.hpp"
#include "app/remote_library/mirror/view_records.hpp"
#include "app/remote_library/remote_auth.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "core/wire/codec.hpp"
#include "app/state/activation.hpp"

namespace larkspin::test {
namespace {

// Seeds one small signed-in profile that the tests below read through the commands. The rows are
// picked so that a wrong sort, join or prefix test changes an expected string, so a new row here
// usually means new expected orders and counts further down.
class ProjectionListsTest : public MirrorTest {
protected:
    // The base set-up has to run first, since it signs in the profile whose tables these rows go
    // into.
    void SetUp() override {
        MirrorTest::SetUp();
        // Two playlists have a created time or none, but no updated time, and two share the
        // updated time 100, so both the fallback and the tie-break show in the listing. The ids
        // 'local', 'LOCAL:x' and 'local:' sit around the edge of the placeholder prefix.
        put("INSERT INTO remote_playlist (remote_id, name, comment, is_public, created_at, updated_at) VALUES "
            "('p200', 'alpha', NULL, 1, 0, 200), ('p100', 'Zeta', 'c', 0, 0, 100), "
            "('local:1f0e', 'Mine', NULL, 0, 150, NULL), ('local', 'five', NULL, 0, 0, NULL), "
            "('LOCAL:x', 'caps', NULL, 0, 0, NULL), ('local:', 'six', NULL, 0, 0, NULL), "
            "('p100b', 'Alpha', NULL, 0, 0, 100)");
        // E is cached with an empty title and a null artist, so an empty string and a null can be
        // told apart in the answers.
        put("INSERT INTO remote_track (remote_id, title, artist, album_id, duration_ms, cached_at) VALUES "
            "('A', 'Song A', 'Art', 'al', 1000, 0), ('E', '', NULL, NULL, 5, 0)");
        // Positions go in out of order, A stands twice in p200, and 'missing' has no remote_track
        // row. A listing in insertion order, one that drops repeats, or one that skips uncached
        // tracks would each fail.
        put("INSERT INTO remote_playlist_track (playlist_remote_id, position, track_remote_id) VALUES "
            "('p200', 2, 'A'), ('p200', 0, 'A'), ('p200', 1, 'missing'), ('p100', 0, 'E')");
        put("INSERT INTO remote_queue_track (position, track_remote_id) VALUES (3, 'E'), (1, 'missing'), (2, 'A')");
        // The album favourite carries the id of track A on purpose: a lookup by id alone, without
        // the entity type, would star the track.
        put("INSERT INTO remote_favorite (entity_type, entity_id, starred_at) VALUES ('track', 'missing', 0), "
            "('album', 'A', 0)");
    }
};

TEST_F(ProjectionListsTest, PlaylistsEntriesAndQueueAsTheProjectionHoldsThem) {
    const auto playlists = call("remote_list_playlists");
    ASSERT_TRUE(playlists.ok) << playlists.json;
    auto list = wire::Value::parse(playlists.json);
    ASSERT_TRUE(list);
    std::string order;
    // A "+" after an id marks a playlist still waiting to be created on the server.
    for (const auto& p : list->elements())
        order += *p["id"].if_string() + (*p["pending_creation"].if_bool() ? "+" : "") + " ";
    // The order fits newest first by updated time, with created time in its place when that is
    // null: 200, then 150 for local:1f0e, then 100 twice, then the zeros. Ties go by name, so
    // Alpha precedes Zeta, and caps, five, six follow in turn. Only the lower-case prefix with its
    // colon counts as pending, even with nothing after it.
    EXPECT_EQ(order, "p200 local:1f0e+ p100b p100 LOCAL:x local local:+ ");
    // The uncached entry counts as a track but adds no time: three entries, and 1000 + 1000 = 2000
    // ms.
    EXPECT_EQ((*list)[0].dump(), R"({"id":"p200","name":"alpha","comment":null,"is_public":true,"track_count":3,)"
                                 R"("duration_ms":2000,"pending_creation":false})");
    EXPECT_EQ((*list)[3].dump(), R"({"id":"p100","name":"Zeta","comment":"c","is_public":false,"track_count":1,)"
                                 R"("duration_ms":5,"pending_creation":false})");

    // Entries come by position 0, 1, 2, so A appears on both sides of 'missing'. The uncached
    // entry keeps its place with null fields and is still starred, because the favourite refers to
    // the id and not to a cached row.
    EXPECT_TRUE(Succeeds(
        call("remote_list_playlist_tracks", R"({"playlistId":"p200"})"),
        R"([{"id":"A","title":"Song A","artist":"Art","artist_id":null,"album":null,"album_id":"al",)"
        R"("duration_ms":1000,"artwork_hash":null,"starred":false},)"
        R"({"id":"missing","title":null,"artist":null,"artist_id":null,"album":null,"album_id":null,)"
        R"("duration_ms":null,"artwork_hash":null,"starred":true},)"
        R"({"id":"A","title":"Song A","artist":"Art","artist_id":null,"album":null,"album_id":"al",)"
        R"("duration_ms":1000,"artwork_hash":null,"starred":false}])"));
    // An empty id is merely a playlist without entries, while an id of the wrong JSON type is
    // refused.
    EXPECT_TRUE(Succeeds(call("remote_list_playlist_tracks", R"({"playlistId":""})"), "[]"));
    EXPECT_FALSE(call("remote_list_playlist_tracks", R"({"playlistId":7})").ok);

    const auto queue = call("remote_list_queue");
    ASSERT_TRUE(queue.ok) << queue.json;
    auto entries = wire::Value::parse(queue.json);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0]["id"].dump(), R"("missing")");
    // E's empty title comes through as an empty string, not turned into null.
    EXPECT_EQ((*entries)[2]["title"].dump(), R"("")");
}

// One track line read by column name, whatever the columns' order; a missing
// or null id fails as a database error.
TEST_F(ProjectionListsTest, ATrackLineIsReadByColumnName) {
    using remote_library::mirror::RemoteSongView;
    // Runs a query on a pooled connection and converts its first row while the statement is still
    // alive. A query without rows gives a different kind of error from the database error checked
    // below, so it cannot pass for a refused row.
    const auto read = [&](std::string_view sql) -> tl::expected<RemoteSongView, AppError> {
        auto pool = state->profile_pool();
        if (!pool) return tl::unexpected(pool.error());
        return (*pool)->with_connection([&](db::SqliteConnection& conn) -> tl::expected<RemoteSongView, AppError> {
            auto stmt = conn.bound(sql);
            if (!stmt) return tl::unexpected(AppError(stmt.error()));
            auto more = (*stmt)->step();
            if (!more || !*more) return tl::unexpected(AppError::other("no row"));
            return RemoteSongView::from_row(**stmt);
        });
    };
    // The columns stand in another order than the record's fields, so reading by index would mix
    // them up. The 5 in starred also shows that a nonzero integer reads as true.
    auto line = read("SELECT 5 AS starred, 7 AS duration_ms, 'x' AS track_remote_id, NULL AS title, 'a' AS artist, "
                     "NULL AS artist_id, NULL AS album, 'al' AS album_id, NULL AS artwork_hash");
    ASSERT_TRUE(line) << line.error().to_string();
    EXPECT_EQ(wire::to_json(*line), R"({"id":"x","title":null,"artist":"a","artist_id":null,"album":null,)"
                                    R"("album_id":"al","duration_ms":7,"artwork_hash":null,"starred":true})");
    // The first query has the id column but a null in it; the second has no such column at all.
    for (const std::string_view bad :
         {"SELECT NULL AS track_remote_id, NULL AS title, NULL AS artist, NULL AS artist_id, NULL AS album, "
          "NULL AS album_id, NULL AS duration_ms, NULL AS artwork_hash, 0 AS starred",
          "SELECT NULL AS title, NULL AS artist, NULL AS artist_id, NULL AS album, NULL AS album_id, "
          "NULL AS duration_ms, NULL AS artwork_hash, 0 AS starred"}) {
        auto refused = read(bad);
        ASSERT_FALSE(refused) << bad;
        EXPECT_TRUE(refused.error().as<AppError::Database>()) << refused.error().to_string();
    }
}

// A playlist row is read by column name: a column holding a value of another
// type fails the whole listing, with no partial list.
TEST_F(ProjectionListsTest, APlaylistColumnOfAnotherTypeFailsTheWholeListing) {
    // The change is the statement that spoils one column, and column is the name the error must
    // mention.
    struct Case {
        const char* change;
        const char* column;
    };
    // Both changes store a blob where text is expected. The cast keeps the bytes of the name and
    // alters only its storage type, which is enough to be refused.
    const Case cases[] = {
        {"UPDATE remote_playlist SET comment = X'00' WHERE remote_id = 'p100'", "comment"},
        {"UPDATE remote_playlist SET name = CAST(name AS BLOB) WHERE remote_id = 'p100'", "name"},
    };
    for (const auto& c : cases) {
        // Restores both columns before each case. Otherwise the blob left in comment by the first
        // case would still be there in the second, and the error might name the wrong column.
        put("UPDATE remote_playlist SET comment = 'c', name = 'Zeta' WHERE remote_id = 'p100'");
        put(c.change);
        const auto answer = call("remote_list_playlists");
        EXPECT_FALSE(answer.ok) << c.change << ": " << answer.json;
        // A reverse search limited to position 0 is a prefix test; the leading quote is there
        // because the error answer is a JSON string.
        EXPECT_EQ(answer.json.rfind("\"database error: ", 0), 0u) << c.change << ": " << answer.json;
        EXPECT_NE(answer.json.find(c.column), std::string::npos) << c.change << ": " << answer.json;
    }
}

TEST_F(ProjectionListsTest, OverviewCountsTheProjectionAndTheOutboundQueue) {
    // This is the queue's own row, not an entry: queue_tracks stays at the 3 rows of
    // remote_queue_track.
    put("INSERT INTO remote_queue (id, position_ms, updated_at) VALUES (1, 0, 0)");
    // One change has no failure time and the other has one, and they land in separate counts, one
    // pending and one failed.
    put("INSERT INTO remote_mutation (operation_id, kind, payload, created_at, attempt_count, failed_at) VALUES "
        "('o1', 'set_rating', '{}', 0, 0, NULL), ('o2', 'set_rating', '{}', 0, 3, 9)");
    // Favourites of both kinds are counted, giving 2. The id 'missing' is named by a playlist
    // entry, the queue and a favourite, yet the tracks awaiting metadata come to 1, so references
    // are not added up.
    EXPECT_TRUE(Succeeds(call("remote_get_overview"),
                         R"({"playlists":7,"favorites":2,"ratings":0,"history":0,"shares":0,"queue_tracks":3,)"
                         R"("cached_tracks":2,"tracks_awaiting_metadata":1,"pending_changes":1,"failed_changes":1})"));
    // The read module gives the same counts on any connection of the profile.
    auto conn = db::SqliteConnection::open(state->paths().profile_db_path(profile_id));
    ASSERT_TRUE(conn);
    auto counts = remote_library::mirror::read::overview(**conn);
    ASSERT_TRUE(counts) << counts.error().to_string();
    EXPECT_EQ(counts->tracks_awaiting_metadata, 1);
    EXPECT_EQ(counts->failed_changes, 1);
}

// Two layers are told apart here: the outer result says whether the lookup failed, the inner one
// whether there is a pool. Having no profile is a success with an empty inner value.
TEST_F(ProjectionListsTest, TheListingsProfileAccessIsNoPoolWithoutAProfile) {
    auto open = remote_library::remote_auth::profile_pool(*state);
    ASSERT_TRUE(open) << open.error().to_string();
    ASSERT_TRUE(*open);
    EXPECT_EQ((**open)->database_path(), state->paths().profile_db_path(profile_id));
    // Lets go of the pool from the first lookup before the profile is deactivated.
    open = {};
    state::deactivate(*state);
    auto closed = remote_library::remote_auth::profile_pool(*state);
    ASSERT_TRUE(closed) << closed.error().to_string();
    EXPECT_FALSE(*closed);
}

// The seeded rows are still in the database, so the empty lists and zero counts come from the lack
// of an active profile. The catalogue statistics differ: they answer with an error instead of
// zeros.
TEST_F(ProjectionListsTest, WithoutAProfileEveryListIsEmpty) {
    state::deactivate(*state);
    for (const auto* name : {"remote_list_playlists", "remote_list_queue"}) EXPECT_TRUE(Succeeds(call(name), "[]"));
    EXPECT_TRUE(Succeeds(call("remote_list_playlist_tracks", R"({"playlistId":"p200"})"), "[]"));
    EXPECT_TRUE(Succeeds(call("remote_get_overview"),
                         R"({"playlists":0,"favorites":0,"ratings":0,"history":0,"shares":0,"queue_tracks":0,)"
                         R"("cached_tracks":0,"tracks_awaiting_metadata":0,"pending_changes":0,"failed_changes":0})"));
    EXPECT_TRUE(Fails(call("remote_catalogue_stats"), R"("no profile is currently active")"));
}

// Fields left at their defaults are written as null or false rather than omitted, so a reader
// finds the same keys for an uncached track as for a cached one.
TEST(RemoteViewRecords, ASongKnownOnlyByItsIdWritesEveryKey) {
    EXPECT_EQ(wire::to_json(remote_library::mirror::RemoteSongView{"s1"}),
              R"({"id":"s1","title":null,"artist":null,"artist_id":null,"album":null,"album_id":null,)"
              R"("duration_ms":null,"artwork_hash":null,"starred":false})");
    // The values are given by position, so reordering the record's fields would change what this
    // line means.
    const remote_library::mirror::RemotePlaylistView playlist{"local:7", "Mine", std::nullopt, false, 0, 0, true};
    EXPECT_EQ(wire::to_json(playlist), R"({"id":"local:7","name":"Mine","comment":null,"is_public":false,)"
                                       R"("track_count":0,"duration_ms":0,"pending_creation":true})");
}

}  // namespace
}  // namespace larkspin::test
