/*
 * Browses a small library by object id and compares the answers with known ids, counts and texts.
 * Most tests go through the helpers of DlnaBrowse, which build the server state on first use and
 * turn a failed browse into a test failure. Others call the list operations, entry writers and
 * track writer directly and hold them against a Browse or against a plain run. DlnaFolderTree adds
 * a second library folder, whose tree follows from the track paths alone. Tracks that are missing,
 * unavailable or on a network share must stay out of the listings throughout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/dlna/cds/browse.hpp"
#include "app/dlna/cds/folder_tree.hpp"
#include "app/dlna/cds/statements.hpp"
#include "app/dlna/library_fixture.hpp"

namespace larkspin {
namespace {

using dlna::cds::BrowseFlag;
using dlna::cds::BrowseRequest;
using dlna::cds::BrowseResult;
using test::attribute_values;

// Shortcuts for the two kinds of Browse. A start and count of zero ask for a container's children
// from the beginning, up to the limit that paging_of sets.
class DlnaBrowse : public test::DlnaLibraryTest {
protected:
    BrowseResult children(const std::string& id, std::uint32_t start = 0, std::uint32_t count = 0) {
        return run(BrowseRequest{id, BrowseFlag::DirectChildren, start, count});
    }
    BrowseResult metadata(const std::string& id) { return run(BrowseRequest{id, BrowseFlag::Metadata, 0, 0}); }
    BrowseResult run(const BrowseRequest& request) {
        // The state is created once and then reused by the test. A test that needs a special one,
        // such as shared labels, assigns server before its first browse.
        if (!server) server = dlna_state();
        auto result = dlna::cds::browse(*server, request, "http://10.0.0.7:8200");
        EXPECT_TRUE(result) << (result ? "" : result.error().message);
        // After a failure the caller gets an empty result, so its remaining comparisons still run
        // and report the id they concern.
        return result ? *result : BrowseResult{};
    }
    std::shared_ptr<const dlna::DlnaState> server;
};

// Each container's children: ids, titles' parent, child counts and totals.
TEST_F(DlnaBrowse, EveryContainerKindListsOnlyServedTracks) {
    // Only containers carry a child count, so child_counts can be shorter than ids. 0/folders/1
    // has three children but two counts, because its third child is a track.
    struct Case {
        std::string id;
        std::vector<std::string> ids;
        std::vector<std::string> child_counts;
        std::int64_t total;
    };
    // Lists follow names, not ids: albums 11, 12 and 10 are First, Gold and Second. A genre
    // without served tracks is left out of its list, whereas an empty playlist stays in with a
    // count of 0.
    const std::vector<Case> cases = {
        {"0", {"0/artists", "0/albums", "0/genres", "0/playlists", "0/folders"}, {"2", "3", "2", "2", "1"}, 5},
        // Guest is only a track artist; Remote's album is on a share.
        {"0/artists", {"0/artists/2", "0/artists/1"}, {"1", "2"}, 2},
        {"0/artists/1", {"0/albums/11", "0/albums/10"}, {"2", "1"}, 2},
        {"0/albums", {"0/albums/11", "0/albums/12", "0/albums/10"}, {"2", "1", "1"}, 3},
        {"0/albums/12", {"0/track/103"}, {}, 1},
        {"0/albums/11", {"0/track/100", "0/track/101"}, {}, 2},
        // Jazz holds only a network track and a missing one.
        {"0/genres", {"0/genres/3", "0/genres/1"}, {"1", "2"}, 2},
        {"0/genres/1", {"0/track/104", "0/track/100"}, {}, 2},
        {"0/playlists", {"0/playlists/1", "0/playlists/2"}, {"2", "0"}, 2},
        {"0/playlists/1", {"0/track/104", "0/track/100"}, {}, 2},
        {"0/folders", {"0/folders/1"}, {"3"}, 1},
        {"0/folders/1", {"0/folders/1/Abba", "0/folders/1/Zed", "0/track/104"}, {"1", "2"}, 3},
        {"0/folders/1/Zed/First", {"0/track/100", "0/track/101"}, {}, 2},
        // Gold also holds a missing file.
        {"0/folders/1/Abba/Gold", {"0/track/103"}, {}, 1},
    };
    for (const auto& c : cases) {
        const auto result = children(c.id);
        EXPECT_EQ(attribute_values(result.result, "id"), c.ids) << c.id;
        EXPECT_EQ(attribute_values(result.result, "childCount"), c.child_counts) << c.id;
        EXPECT_EQ(result.number_returned, static_cast<std::int64_t>(c.ids.size())) << c.id;
        EXPECT_EQ(result.total_matches, c.total) << c.id;
        // Every child names the browsed container as its parent. For track 100 that is the genre,
        // the playlist or the folder here, although its own metadata names its album.
        for (const auto& parent : attribute_values(result.result, "parentID")) EXPECT_EQ(parent, c.id) << c.id;
    }
}

// Each container kind's own list operation and the two entry writers give what
// a Browse of the object's id gives.
TEST_F(DlnaBrowse, EachKindsListAndEntryAnswerAsBrowseDoes) {
    namespace cds = dlna::cds;
    using Answer = tl::expected<BrowseResult, DatabaseError>;
    if (!server) server = dlna_state();
    db::Pool& pool = *server->pool;
    const std::string url = "http://10.0.0.7:8200";
    // Matches a Browse with start 0 and count 0, for which the limit is 500.
    const cds::Paging all{500, 0};
    // One entry after skipping one, the same page as a Browse with start 1 and count 1.
    const cds::Paging second{1, 1};
    struct Case {
        std::string id;
        std::uint32_t start, count;
        // Stored as a function so that the list runs inside the loop, right before the Browse it
        // is compared with. The lambdas refer to the pool, URL and pagings above, which outlive
        // them.
        std::function<Answer()> list;
    };
    // The kinds that take an offset in SQL appear with a second page too, so that a paged list is
    // compared as well as a whole one.
    const std::vector<Case> cases = {
        {"0/artists", 0, 0, [&] { return cds::artists(pool, all); }},
        {"0/artists/1", 0, 0, [&] { return cds::artist_albums(pool, 1, all); }},
        {"0/artists/1", 1, 1, [&] { return cds::artist_albums(pool, 1, second); }},
        {"0/albums", 0, 0, [&] { return cds::albums(pool, all); }},
        {"0/albums/11", 0, 0, [&] { return cds::album_tracks(pool, 11, url, all); }},
        {"0/albums/11", 1, 1, [&] { return cds::album_tracks(pool, 11, url, second); }},
        {"0/genres", 0, 0, [&] { return cds::genres(pool, all); }},
        {"0/genres/1", 0, 0, [&] { return cds::genre_tracks(pool, 1, url, all); }},
        {"0/genres/1", 1, 1, [&] { return cds::genre_tracks(pool, 1, url, second); }},
        {"0/playlists", 0, 0, [&] { return cds::playlists(pool, all); }},
        {"0/playlists/1", 0, 0, [&] { return cds::playlist_tracks(pool, 1, url, all); }},
    };
    for (const auto& c : cases) {
        const auto listed = c.list();
        ASSERT_TRUE(listed) << c.id;
        const auto browsed = children(c.id, c.start, c.count);
        EXPECT_EQ(listed->result, browsed.result) << c.id;
        EXPECT_EQ(listed->number_returned, browsed.number_returned) << c.id;
        EXPECT_EQ(listed->total_matches, browsed.total_matches) << c.id;
    }

    for (const std::string id : {"0", "0/albums", "0/artists/4", "0/genres/2", "0/playlists/2", "0/folders/1/Zed"}) {
        // The parsed id is used without a check, so the ids in this list must be well formed.
        const auto entry = cds::container_metadata(*server, *cds::ObjectId::parse(id));
        // Two things are tested: that the query worked, and that it found an object. A missing
        // object is an empty value and not an error.
        ASSERT_TRUE(entry && *entry) << id;
        // single_result puts the bare entry into a full document, the form in which Browse returns
        // it.
        EXPECT_EQ(dlna::didl::single_result(**entry).result, metadata(id).result) << id;
    }
    const auto item = cds::track_item(pool, 100, url);
    ASSERT_TRUE(item && *item);
    EXPECT_EQ(dlna::didl::single_result(**item).result, metadata("0/track/100").result);
    // Not served (on a share or missing), or not there at all: no entry.
    for (const std::int64_t id : {105, 106, 999}) {
        // The call has to succeed and hold nothing, so that callers can tell an unserved track
        // from a failing database.
        const auto none = cds::track_item(pool, id, url);
        ASSERT_TRUE(none) << id;
        EXPECT_FALSE(*none) << id;
    }
    // The id is well formed but no such album exists, which gives the same empty success as for
    // tracks.
    const auto absent = cds::container_metadata(*server, *cds::ObjectId::parse("0/albums/999"));
    ASSERT_TRUE(absent);
    EXPECT_FALSE(*absent);
}

TEST_F(DlnaBrowse, PagingClampsCountsAndStarts) {
    struct Case {
        std::uint32_t start;
        std::uint32_t count;
        std::vector<std::string> ids;
    };
    // The root has five children, so start 3 leaves two of them and a start of 5 or more leaves
    // none. A count of 0 means no wish for a limit. 4294967295 is the largest 32-bit value and
    // must neither wrap nor turn negative.
    const std::vector<Case> cases = {
        {3, 10, {"0/playlists", "0/folders"}},
        {7, 10, {}},
        {0, 2, {"0/artists", "0/albums"}},
        {0, 0, {"0/artists", "0/albums", "0/genres", "0/playlists", "0/folders"}},
        {0, 4294967295U, {"0/artists", "0/albums", "0/genres", "0/playlists", "0/folders"}},
        {4294967295U, 1, {}},
        {4, 501, {"0/folders"}},
    };
    for (const auto& c : cases) {
        const auto result = children("0", c.start, c.count);
        EXPECT_EQ(attribute_values(result.result, "id"), c.ids) << c.start << "/" << c.count;
        // The total ignores the page: it stays 5 even when no entry is returned.
        EXPECT_EQ(result.total_matches, 5);
    }
    // With five children at the root, the cap of 500 cannot show in a result, so the computed
    // paging is checked itself.
    EXPECT_EQ(dlna::cds::paging_of(BrowseRequest{"0", BrowseFlag::DirectChildren, 0, 0}).limit, 500);
    EXPECT_EQ(dlna::cds::paging_of(BrowseRequest{"0", BrowseFlag::DirectChildren, 0, 501}).limit, 500);
    EXPECT_EQ(dlna::cds::paging_of(BrowseRequest{"0", BrowseFlag::DirectChildren, 0, 4294967295U}).limit, 500);
    // The largest start has to survive as a positive offset, which a signed 32-bit number could
    // not hold.
    EXPECT_EQ(dlna::cds::paging_of(BrowseRequest{"0", BrowseFlag::DirectChildren, 4294967295U, 7}).offset,
              4294967295);
    // Albums are paged in SQL.
    const auto second = children("0/albums", 1, 1);
    EXPECT_EQ(attribute_values(second.result, "id"), std::vector<std::string>{"0/albums/12"});
    EXPECT_EQ(second.total_matches, 3);
}

TEST_F(DlnaBrowse, MetadataOfEachKind) {
    struct Case {
        std::string id;
        std::string parent;
        std::string title_part;  // text inside the entry
        std::string child_count;  // empty for items
    };
    // The root's parent is -1. Track 100 names its album as parent, track 104 the root. A library
    // folder is titled with its full path, a directory below it with its own name only. Genre 2
    // answers here with 0 children although the list of genres leaves it out.
    const std::vector<Case> cases = {
        {"0", "-1", "<dc:title>Larkspin</dc:title><upnp:class>object.container</upnp:class>", "5"},
        {"0/albums", "0", "<dc:title>Albums</dc:title>", "3"},
        {"0/folders", "0", "<dc:title>Folders</dc:title>", "1"},
        {"0/artists/1", "0/artists", "<dc:title>Zed</dc:title>", "2"},
        // An artist whose albums are all on a share still answers, with nothing in it.
        {"0/artists/4", "0/artists", "<dc:title>Remote</dc:title>", "0"},
        {"0/albums/11", "0/albums", "<dc:title>First</dc:title>", "2"},
        {"0/genres/2", "0/genres", "<dc:title>Jazz</dc:title>", "0"},
        {"0/playlists/2", "0/playlists", "<dc:title>Empty</dc:title>", "0"},
        {"0/track/100", "0/albums/11", "<dc:creator>Guest &amp; &lt;Co&gt;</dc:creator>", ""},
        {"0/track/104", "0", "<dc:title>Loose</dc:title>", ""},
        {"0/folders/1", "0/folders", "<dc:title>/music</dc:title>", "3"},
        {"0/folders/1/Zed", "0/folders/1", "<dc:title>Zed</dc:title>", "2"},
    };
    for (const auto& c : cases) {
        const auto result = metadata(c.id);
        EXPECT_EQ(result.number_returned, 1) << c.id;
        EXPECT_EQ(result.total_matches, 1) << c.id;
        EXPECT_EQ(attribute_values(result.result, "id").front(), c.id) << c.id;
        EXPECT_EQ(attribute_values(result.result, "parentID").front(), c.parent) << c.id;
        EXPECT_NE(result.result.find(c.title_part), std::string::npos) << result.result;
        const auto counts = attribute_values(result.result, "childCount");
        // Items have no childCount attribute, and that absence is compared as an empty text.
        EXPECT_EQ(counts.empty() ? "" : counts.front(), c.child_count) << c.id;
    }
}

TEST_F(DlnaBrowse, AbsentObjectsAnswerEmptyWithoutFault) {
    // The full document with its namespaces but no entry, so a client still receives a valid
    // answer.
    const std::string empty =
        "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
        "</DIDL-Lite>";
    // A track has no children to list, and names are matched with their letter case, so Albums is
    // not albums. The helper also checks that none of these browses reports an error.
    for (const std::string id : {"0/track/12", "0/nothing", "0/Albums", "0/folders/99", "0/folders/1/Nope"}) {
        const auto result = children(id);
        EXPECT_EQ(result.result, empty) << id;
        EXPECT_EQ(result.total_matches, 0) << id;
    }
    // Tracks 105 and 106 have rows in the library but are not served, and must look the same as an
    // id that does not exist.
    for (const std::string id : {"0/artists/999999", "0/track/105", "0/track/106", "0/folders/1/Nope", "0/x"}) {
        const auto result = metadata(id);
        EXPECT_EQ(result.number_returned, 0) << id;
        EXPECT_EQ(result.total_matches, 0) << id;
    }
}

TEST_F(DlnaBrowse, LabelsChangeWithoutRestart) {
    auto shared = std::make_shared<dlna::SharedLabels>();
    // Set before the first browse, since the helper would otherwise create a state without these
    // shared labels.
    server = dlna_state(shared);
    EXPECT_NE(children("0").result.find("<dc:title>Artists</dc:title>"), std::string::npos);
    // The state stays the same object; only the labels it shares are replaced. The next browse
    // must already show them, so they cannot be copied into the state when it is made.
    shared->replace(dlna::RootLabels{"Künstler", "Alben", "Genres", "Listen", "Ordner"});
    const auto result = children("0");
    EXPECT_NE(result.result.find("<dc:title>Künstler</dc:title>"), std::string::npos);
    EXPECT_NE(result.result.find("<dc:title>Ordner</dc:title>"), std::string::npos);
}

// The escaped form, which answers carry, is the document escaped once: for every
// kind of answer, paged or not, and for texts that hold special characters;
// and a result written after a lead is that text after it.
TEST_F(DlnaBrowse, EscapedFormIsTheDocumentEscapedOnce) {
    if (!server) server = dlna_state();
    // Covers containers, tracks, pages that start in the middle, a missing folder and a malformed
    // id, since each may reach the writer by a different path.
    const std::vector<BrowseRequest> requests = {
        {"0", BrowseFlag::DirectChildren, 0, 0},          {"0", BrowseFlag::DirectChildren, 2, 2},
        {"0/artists", BrowseFlag::DirectChildren, 0, 0},  {"0/artists/1", BrowseFlag::DirectChildren, 0, 0},
        {"0/albums", BrowseFlag::DirectChildren, 0, 0},   {"0/albums/11", BrowseFlag::DirectChildren, 1, 1},
        {"0/albums/11", BrowseFlag::DirectChildren, 0, 0}, {"0/genres", BrowseFlag::DirectChildren, 0, 0},
        {"0/genres/1", BrowseFlag::DirectChildren, 0, 0}, {"0/playlists/1", BrowseFlag::DirectChildren, 0, 0},
        {"0/folders", BrowseFlag::DirectChildren, 0, 0},  {"0/folders/1", BrowseFlag::DirectChildren, 1, 5},
        {"0/folders/1/Zed/First", BrowseFlag::DirectChildren, 0, 0}, {"0/folders/99", BrowseFlag::DirectChildren, 0, 0},
        {"0/track/100", BrowseFlag::Metadata, 0, 0},      {"0/artists/1", BrowseFlag::Metadata, 0, 0},
        {"0/x", BrowseFlag::Metadata, 0, 0},
    };
    for (const auto& request : requests) {
        auto document = dlna::cds::browse(*server, request, "http://10.0.0.7:8200");
        auto escaped = dlna::cds::browse(*server, request, "http://10.0.0.7:8200", dlna::didl::Form::Escaped);
        ASSERT_TRUE(document && escaped) << request.object_id;
        // The expected text comes from escaping the plain document as a whole, so a writer that
        // escapes while it writes must agree with it byte for byte.
        EXPECT_EQ(escaped->result, dlna::didl::escape_xml(document->result)) << request.object_id;
        EXPECT_EQ(escaped->number_returned, document->number_returned) << request.object_id;
        EXPECT_EQ(escaped->total_matches, document->total_matches) << request.object_id;
        // Written after a lead, the same text follows it.
        auto led = dlna::cds::browse(*server, request, "http://10.0.0.7:8200", dlna::didl::Form::Escaped, "<lead>");
        ASSERT_TRUE(led) << request.object_id;
        // The lead comes out as given: its own angle brackets are not escaped, only the result
        // after it.
        EXPECT_EQ(led->result, "<lead>" + escaped->result) << request.object_id;
        EXPECT_EQ(led->number_returned, escaped->number_returned) << request.object_id;
    }
    // The artist's name "Guest & <Co>" in the escaped form.
    const auto track = dlna::cds::browse(*server, BrowseRequest{"0/track/100", BrowseFlag::Metadata, 0, 0}, "",
                                         dlna::didl::Form::Escaped);
    ASSERT_TRUE(track);
    // The name is escaped twice in total. Its & becomes &amp; inside the document and then
    // &amp;amp; in the escaped form, while the document's own tags are escaped only once.
    EXPECT_NE(track->result.find("&lt;dc:creator&gt;Guest &amp;amp; &amp;lt;Co&amp;gt;&lt;/dc:creator&gt;"),
              std::string::npos);
}

// A page's tracks by id: in the ids' order, whatever the row order, without
// the missing, unavailable and network ones.
TEST_F(DlnaBrowse, ServedTracksOfIdsComeInTheirOrder) {
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    const std::shared_ptr<db::Pool> shared = std::move(*pool).into_pool();
    // The text already in out must still be there afterwards, which shows that rows are appended
    // and the string is not cleared.
    std::string out = "head:";
    // 999 has no row, and 105 and 106 are not served. Of the seven ids, 104, 103, 101 and 100
    // remain, in this order.
    const std::vector<std::int64_t> ids = {104, 999, 106, 103, 101, 105, 100};
    // The writer has to append to the string it is handed and not to out directly, because a page
    // cut into parts may be written into other strings first.
    auto written = dlna::cds::write_served_tracks(*shared, ids, out, [](std::string& to, const auto& row) {
        to += std::to_string(row.id) + "=" + row.title + ",";
    });
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, 4);
    EXPECT_EQ(out, "head:104=Loose,103=Y,101=B,100=A,");
    // No ids is a success with 0 tracks. The -1 would stand for a database error, so the two
    // cannot be confused.
    EXPECT_EQ(dlna::cds::write_served_tracks(*shared, {}, out, [](std::string&, const auto&) {}).value_or(-1), 0);
}

// A value of another type in a page's track, its album, artist or cover, or in
// a library folder fails the browse instead of being served as its bytes.
TEST_F(DlnaBrowse, AValueOfAnotherTypeFailsTheBrowse) {
    // Each case damages one value, browses an object that reads it, and puts the value back. The
    // restoring statement has to give the library's original value again.
    struct Case {
        const char* mistype;
        const char* restore;
        const char* object;
    };
    // SQLite keeps a type with each value and not just with the column. The cast to BLOB leaves
    // the bytes alone and changes only the type, and words such as 'long' stay text in a column of
    // numbers because they cannot be converted.
    const Case cases[] = {
        {"UPDATE track SET title = CAST(title AS BLOB) WHERE id = 100", "UPDATE track SET title = 'A' WHERE id = 100",
         "0/albums/11"},
        {"UPDATE track SET duration_ms = 'long' WHERE id = 100", "UPDATE track SET duration_ms = 61500 WHERE id = 100",
         "0/albums/11"},
        {"UPDATE track SET bitrate = 'fast' WHERE id = 100", "UPDATE track SET bitrate = 320 WHERE id = 100",
         "0/albums/11"},
        {"UPDATE album SET title = CAST(title AS BLOB) WHERE id = 11", "UPDATE album SET title = 'First' WHERE id = 11",
         "0/albums/11"},
        {"UPDATE artist SET name = CAST(name AS BLOB) WHERE id = 3", "UPDATE artist SET name = 'Guest & <Co>' WHERE id = 3",
         "0/albums/11"},
        {"UPDATE artwork SET hash = CAST(hash AS BLOB) WHERE id = 1", "UPDATE artwork SET hash = 'ab12' WHERE id = 1",
         "0/albums/11"},
        {"UPDATE artist SET name = CAST(name AS BLOB) WHERE id = 1", "UPDATE artist SET name = 'Zed' WHERE id = 1",
         "0/artists"},
        {"UPDATE album SET title = CAST(title AS BLOB) WHERE id = 10", "UPDATE album SET title = 'Second' WHERE id = 10",
         "0/artists/1"},
        {"UPDATE album SET title = CAST(title AS BLOB) WHERE id = 12", "UPDATE album SET title = 'Gold' WHERE id = 12",
         "0/albums"},
        {"UPDATE genre SET name = CAST(name AS BLOB) WHERE id = 1", "UPDATE genre SET name = 'Rock' WHERE id = 1",
         "0/genres"},
        {"UPDATE playlist SET name = CAST(name AS BLOB) WHERE id = 2", "UPDATE playlist SET name = 'Empty' WHERE id = 2",
         "0/playlists"},
        {"UPDATE library_folder SET path = CAST(path AS BLOB) WHERE id = 1",
         "UPDATE library_folder SET path = '/music' WHERE id = 1", "0/folders"},
        {"UPDATE library_folder SET path = CAST(path AS BLOB) WHERE id = 1",
         "UPDATE library_folder SET path = '/music' WHERE id = 1", "0/folders/1"},
        // Only a text lies in a folder's range: a path whose bytes are no UTF-8.
        {"UPDATE track SET file_path = CAST(file_path || X'FF' AS TEXT) WHERE id = 102",
         "UPDATE track SET file_path = '/music/Zed/Second/x.flac' WHERE id = 102", "0/folders/1"},
    };
    server = dlna_state();
    for (const auto& c : cases) {
        const BrowseRequest request{c.object, BrowseFlag::DirectChildren, 0, 0};
        // The browse must work before the damage. This ties the failure below to the one changed
        // value and also shows that the case before was restored properly.
        EXPECT_TRUE(dlna::cds::browse(*server, request, "http://10.0.0.7:8200")) << c.mistype;
        put(c.mistype);
        EXPECT_FALSE(dlna::cds::browse(*server, request, "http://10.0.0.7:8200")) << c.mistype;
        put(c.restore);
    }
    // The metadata of a single genre is read apart from the list of genres, so its name is checked
    // separately. This is the last step, so the value is not put back.
    const BrowseRequest genre{"0/genres/2", BrowseFlag::Metadata, 0, 0};
    EXPECT_TRUE(dlna::cds::browse(*server, genre, "http://10.0.0.7:8200"));
    put("UPDATE genre SET name = CAST(name AS BLOB) WHERE id = 2");
    EXPECT_FALSE(dlna::cds::browse(*server, genre, "http://10.0.0.7:8200"));
}

// A large page cut in parts for helpers: the same text, in the ids' order,
// whether the helpers write their parts on threads of their own, start only
// after the caller took the parts back, or never run their jobs at all.
TEST_F(DlnaBrowse, AHelpedPageIsWrittenAsOneThreadWritesIt) {
    // The tracks get the ids 1000 to 1149. Multiplying by 7 modulo 150 shuffles them without
    // repeats, since 7 and 150 have no common factor: the list begins 1000, 1007, 1014, and i = 22
    // gives 1004.
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 150; ++i) {
        add_track(1000 + i, "/music/Many/" + std::to_string(i) + ".mp3", "M" + std::to_string(i), 11, 1, 1, 100 + i);
        ids.push_back(1000 + (i * 7) % 150);  // not in row order
    }
    // The list now has 151 ids, but only 150 tracks are written. The count and the joins between
    // parts must hold although one part is shorter.
    ids.insert(ids.begin() + 80, 106);  // unavailable: left out of the second half
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    const std::shared_ptr<db::Pool> shared = std::move(*pool).into_pool();
    const auto write = [](std::string& to, const dlna::cds::DlnaTrackRow& row) {
        to += std::to_string(row.id) + "=" + row.title + ",";
    };
    // Written without helpers, this is the text that every helped run has to repeat exactly.
    std::string alone = "head:";
    ASSERT_EQ(dlna::cds::write_served_tracks(*shared, ids, alone, write).value_or(-1), 150);

    std::vector<std::thread> helpers;
    // Holds jobs that are not started until all pages are finished. By then the caller must have
    // written their parts itself.
    std::vector<std::function<void()>> late;
    const std::vector<std::pair<std::string, dlna::cds::Helper>> cases = {
        {"on a thread", [&](std::function<void()> job) { helpers.emplace_back(std::move(job)); }},
        {"after the caller", [&](std::function<void()> job) { late.push_back(std::move(job)); }},
        {"never", [](std::function<void()>) {}},
    };
    // The page is cut for one, two and five helpers, so the cuts fall in different places, also
    // around the unserved id.
    for (const std::size_t helper_count : {1, 2, 5}) {
        for (const auto& [name, helper] : cases) {
            std::string out = "head:";
            // The call must return with a complete page even when no helper does anything, so it
            // may not simply wait for jobs to be run.
            EXPECT_EQ(dlna::cds::write_served_tracks(*shared, ids, out, write, helper, helper_count).value_or(-1), 150)
                << name << ", " << helper_count << " helpers";
            EXPECT_EQ(out, alone) << name << ", " << helper_count << " helpers";
        }
    }
    // The out strings of the loop are gone by now. A job that starts this late must find its part
    // taken and must not write to them.
    for (auto& job : late) job();
    // The threads are joined before the ids, the pool and the writer they may use go out of scope.
    // Destroying a thread that is still joinable would end the program.
    for (auto& t : helpers) t.join();
}

// The directory tree below a library folder, derived from the track paths.
class DlnaFolderTree : public DlnaBrowse {
protected:
    void SetUp() override {
        DlnaBrowse::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the rows below would be added to a library that is not there.
        if (HasFatalFailure()) return;
        put("INSERT INTO library_folder (id, library_id, path) VALUES (7, ?, '/m')", test::kLibrary);
        // These tracks have an id, a path and a title and nothing else, so the folders can only
        // come from the paths.
        add_track(200, "/m/a.flac", "a", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        add_track(201, "/m/Rock/b.flac", "b", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        add_track(202, "/m/Rock/Live/c.flac", "c", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        add_track(203, "/m/Jazz/d.flac", "d", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        // Another letter case is another folder (and not below "/m" at all).
        add_track(204, "/m/rock/e.flac", "e", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        add_track(205, "/M/f.flac", "f", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        // A directory named like a file is still a directory.
        add_track(206, "/m/z.flac/g.flac", "g", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }
};

TEST_F(DlnaFolderTree, SubfoldersComeFirstThenTracksPagedAcrossBoth) {
    struct Case {
        std::uint32_t start;
        std::uint32_t count;
        std::vector<std::string> ids;
    };
    // Four directories and one track are paged as a single list. Start 3 with count 2 takes the
    // last directory and the first track, and start 9 lies past the end. Directories that differ
    // only in case are ordered by their bytes, Rock before rock.
    const std::vector<Case> cases = {
        {0, 0, {"0/folders/7/Jazz", "0/folders/7/Rock", "0/folders/7/rock", "0/folders/7/z.flac", "0/track/200"}},
        {1, 1, {"0/folders/7/Rock"}},
        {4, 0, {"0/track/200"}},
        {3, 2, {"0/folders/7/z.flac", "0/track/200"}},
        {9, 0, {}},
    };
    for (const auto& c : cases) {
        const auto result = children("0/folders/7", c.start, c.count);
        EXPECT_EQ(attribute_values(result.result, "id"), c.ids) << c.start;
        EXPECT_EQ(result.total_matches, 5);
    }
    const auto top = children("0/folders/7");
    // The counts cover direct children only: Rock has 2, the directory Live and the track b.flac,
    // but not c.flac further down. The fifth child is a track and has no count.
    EXPECT_EQ(attribute_values(top.result, "childCount"), (std::vector<std::string>{"1", "2", "1", "1"}));
    const auto live = children("0/folders/7/Rock");
    EXPECT_EQ(attribute_values(live.result, "id"), (std::vector<std::string>{"0/folders/7/Rock/Live", "0/track/201"}));
    EXPECT_EQ(attribute_values(live.result, "parentID"),
              (std::vector<std::string>{"0/folders/7/Rock", "0/folders/7/Rock"}));
}

TEST_F(DlnaFolderTree, DirectTracksFollowInFoldedPathOrderAcrossPages) {
    // Letter case and accents fold; equal folded paths go in byte order.
    add_track(210, "/m/b.flac", "b2", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // Folded, this path equals that of track 210. In bytes B comes before b, so 211 precedes 210.
    // Sorting by bytes alone would even put it before a.flac.
    add_track(211, "/m/B.flac", "b1", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    add_track(212, "/m/\xC3\x89mile.flac", "e", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    add_track(213, "/m/c.flac", "c", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const std::vector<std::string> tracks = {"0/track/200", "0/track/211", "0/track/210", "0/track/213",
                                             "0/track/212"};
    // Start 4 skips exactly the four directories, so only tracks remain. The total of 9 is those
    // four and five tracks.
    const auto all = children("0/folders/7", 4, 0);
    EXPECT_EQ(attribute_values(all.result, "id"), tracks);
    EXPECT_EQ(all.number_returned, 5);
    EXPECT_EQ(all.total_matches, 9);
    // Start 6 lies two tracks past the directories. The page begins between 211 and 210, whose
    // folded paths are equal, so the order of such pairs must be the same on every page or a track
    // would be repeated or lost.
    const auto middle = children("0/folders/7", 6, 2);
    EXPECT_EQ(attribute_values(middle.result, "id"), (std::vector<std::string>{tracks[2], tracks[3]}));
    EXPECT_EQ(middle.number_returned, 2);
}

// Missing tracks, tracks in another unavailable state and tracks on network
// shares are in no folder, whatever the letter case of the share's path.
TEST_F(DlnaFolderTree, UnservedTracksAreInNoFolder) {
    // The last argument is the track's availability: 0 here and 2 for the next track, and neither
    // is served.
    add_track(220, "/m/gone.flac", "gone", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0);
    add_track(221, "/m/Rock/stale.flac", "stale", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 2);
    // The two share folders are written in different letter cases, so a check for the lower-case
    // prefix alone would let one of them through.
    put("INSERT INTO library_folder (id, library_id, path) VALUES (8, ?, 'LSNET://5D1E/other'), (9, ?, 'lsnet:')",
        test::kLibrary, test::kLibrary);
    add_track(222, "LSNET://5D1E/other/x.flac", "x", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    add_track(223, "lsnet://5d1e/y.flac", "y", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // The listing must be the same as before the unserved tracks were added, in its ids, its total
    // and its counts. Rock still has 2 children although stale.flac lies in it.
    const auto top = children("0/folders/7");
    EXPECT_EQ(attribute_values(top.result, "id"), (std::vector<std::string>{"0/folders/7/Jazz", "0/folders/7/Rock",
                                                                           "0/folders/7/rock", "0/folders/7/z.flac",
                                                                           "0/track/200"}));
    EXPECT_EQ(top.total_matches, 5);
    EXPECT_EQ(attribute_values(top.result, "childCount"), (std::vector<std::string>{"1", "2", "1", "1"}));
    const auto rock = children("0/folders/7/Rock");
    EXPECT_EQ(attribute_values(rock.result, "id"), (std::vector<std::string>{"0/folders/7/Rock/Live", "0/track/201"}));
    for (const std::string folder : {"0/folders/2", "0/folders/8", "0/folders/9"}) {
        // Browsing these folders is no error. They answer with no children and a total of 0.
        const auto none = children(folder);
        EXPECT_EQ(none.total_matches, 0) << folder;
        EXPECT_EQ(attribute_values(none.result, "id"), std::vector<std::string>{}) << folder;
    }
}

TEST_F(DlnaFolderTree, ScopesAreByteRangesBelowTheFolder) {
    using dlna::cds::FolderScope;
    using dlna::cds::folder_scope;
    // The byte after / in ASCII is 0, so the range from /m/ up to but not including /m0 holds
    // exactly the paths that begin with /m/. A path such as /mx/a.flac lies outside it.
    EXPECT_EQ(folder_scope(3, "/m", {}), (FolderScope{"/m/", "/m0", 3}));
    EXPECT_EQ(folder_scope(3, "/m/", {}), (FolderScope{"/m/", "/m0", 3}));
    // Any number of slashes at the end of the folder's path counts as one, so that the prefix
    // matches paths with single separators.
    EXPECT_EQ(folder_scope(3, "/m//", {"Rock", "80s"}), (FolderScope{"/m/Rock/80s/", "/m/Rock/80s0", 3}));
    // For the root directory the slash is the whole prefix and must not be doubled.
    EXPECT_EQ(folder_scope(3, "/", {}), (FolderScope{"/", "0", 3}));
    EXPECT_EQ(folder_scope(3, "/", {"Rock"}), (FolderScope{"/Rock/", "/Rock0", 3}));
    const FolderScope named = folder_scope(4, "/m", {"Jazz"});
    EXPECT_EQ(named.prefix, "/m/Jazz/");
    EXPECT_EQ(named.upper, "/m/Jazz0");
    EXPECT_EQ(named.library_id, 4);
    // A folder with a multi-byte name: the statements count characters.
    add_track(207, "/m/Björk/h.flac", "h", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // The id carries the name percent-encoded, and %C3%B6 has to be decoded to ö before the range
    // is built.
    const auto result = children("0/folders/7/Bj%C3%B6rk");
    EXPECT_EQ(attribute_values(result.result, "id"), std::vector<std::string>{"0/track/207"});
}

}  // namespace
}  // namespace larkspin
