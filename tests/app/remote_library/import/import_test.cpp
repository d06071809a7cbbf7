// Imports of server tracks into a library folder against the stand-in: each
// skip reason from its own server row, a download that is verified, named,
// scanned and linked, a twin linked without a download, failures that leave no
// file behind, the start checks, and the claims that keep two imports apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/commands/remote/remote_commands.hpp"
#include "app/preferences/offline.hpp"
#include "app/remote_library/import/claims.hpp"
#include "app/remote_library/import/import_records.hpp"
#include "app/remote/import_names.hpp"
#include "app/remote_library/reconcile/link_fixture.hpp"
#include "app/scan/background_analysis.hpp"
#include "core/wire/codec.hpp"
#include "core/wire/value.hpp"
#include "platform/framework/event_bus.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

namespace import = remote_library::import;

// Each test starts signed in, with library folder 7 pointing at an empty directory and the sample
// sounds copied to where the peer serves them. A test then writes the mirrored rows and plans the
// ticket answers, so the digest and suffix in a row can disagree with the bytes the download
// delivers.
class ImportTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        // The import commands have to be in the harness table before a test reaches them by name
        // through call().
        commands::register_remote_import_upload_commands(harness.table);
        sign_in_here();
        folder = tmp.path() / "imports";
        std::filesystem::create_directories(folder);
        // Id 7 is the default folder_id of import_ids, and the directory behind it must exist,
        // because a run into an unreachable folder is refused as a whole.
        put("INSERT INTO library_folder (id, library_id, path) VALUES (7, 1, ?)", folder.string());
        for (const auto& [name, freq] : kSounds) {
            (void)freq;
            // Without overwrite_existing, copy_file reports an error when the target is already
            // there.
            std::filesystem::copy_file(sounds / name, tmp.path() / "media" / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

    // A mirrored server track with its tags and file facts; a ticket to the
    // media file `serves` when set.
    void server_track(const std::string& id, const std::string& title, const std::string& artist,
                      const std::string& album, std::int64_t track_no, std::int64_t disc_no, const std::string& suffix,
                      std::int64_t size, const std::string& digest) {
        // The digest is bound as a string, so this helper cannot store NULL; tests that need a row
        // without a server digest set the column to NULL afterwards.
        put("INSERT INTO remote_track (remote_id, title, artist, album, track_no, disc_no, suffix, size, full_hash, "
            "cached_at, in_catalogue) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1)",
            id, title, artist, album, track_no, disc_no, suffix, size, digest);
    }
    // The ids go into the JSON unescaped, so the caller supplies the quotes and commas:
    // "r-a","r-b" gives {"trackIds":["r-a","r-b"],"folderId":7}, and an empty string gives an
    // empty list.
    Answer import_ids(const std::string& ids, std::int64_t folder_id = 7) {
        return call("remote_import_tracks", R"({"trackIds":[)" + ids + R"(],"folderId":)" + std::to_string(folder_id) + "}");
    }
    // Every file below the import folder, relative to it.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        // Only regular files count, so directories made for an import that later failed do not
        // show up here.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) out.push_back(std::filesystem::relative(entry.path(), folder).string());
        // Directory iteration has no fixed order, so the list is sorted to compare equal on every
        // run.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Counts the rescans among the events it takes, so a test that wants to look at another event
    // from the same run must read it in one pass of its own.
    std::size_t rescans() {
        std::size_t n = 0;
        for (const auto& e : harness.take_events()) n += e.name == "library:rescanned";
        return n;
    }

    std::filesystem::path folder;
};

// Nine ids go into one call. The answer must keep the order of the request within each list, and a
// skipped track must not stop the ones after it.
TEST_F(ImportTest, EachTrackIsImportedLinkedOrSkippedForItsReason) {
    const auto twin_path = copy_sound("a.wav", "mine.wav");
    const auto twin = add_track(twin_path, "Mine");
    const auto linked = add_track(copy_sound("b.wav", "linked.wav"), "Linked");
    // The link is given the digest of a.wav, while the r-linked row carries that of c.wav; the
    // expected answer still is already_linked, so the existing link decides and not the digest.
    add_link(linked, "r-linked", b3(twin_path));
    const auto c = sounds / "c.wav";
    const auto size = size_of(c);
    std::string upper_a = b3(twin_path);
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (auto& ch : upper_a) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // This row exercises the naming: the slash in the artist becomes an underscore, ".WAV" becomes
    // the extension "wav", and disc 2 with track 3 becomes the prefix "2-03", giving
    // Art_ist/Album/2-03 - Song.wav.
    server_track("r-song", "Song", "Art/ist", "Album", 3, 2, ".WAV", size, b3(c));
    // The digest is the one of the local a.wav in upper case, so finding the twin depends on a
    // comparison that ignores case. No ticket is planned for this id, as nothing needs to be
    // downloaded.
    server_track("r-twin", "Twin", "A", "B", 1, 1, "wav", size, upper_a);
    // The suffix is the same unsupported one as in r-mpc below, yet the expected reason is
    // already_linked, so the link has to be looked up before the format is judged.
    server_track("r-linked", "L", "A", "B", 1, 1, "mpc", size, b3(c));
    server_track("r-mpc", "M", "A", "B", 1, 1, "mpc", size, b3(c));
    // The row promises the digest of d.wav, while the ticket planned below leads to b.wav, which
    // ends in hash_mismatch.
    server_track("r-bad", "Bad", "A", "B", 1, 1, "wav", size, b3(sounds / "d.wav"));
    server_track("r-gone", "Gone", "A", "B", 1, 1, "wav", size, b3(c));
    server_track("r-empty", "Empty", "A", "B", 1, 1, "wav", size, b3(c));
    // An earlier file already holds the first name, so the import takes " (2)".
    std::filesystem::create_directories(folder / "Art_ist" / "Album");
    std::filesystem::copy_file(sounds / "d.wav", folder / "Art_ist" / "Album" / "2-03 - Song.wav");
    peer->plan(R"({"POST /api/v2/tracks/r-song/stream-ticket": [{"json": {"url": "/api/v2/media/c.wav"}}],
                   "POST /api/v2/tracks/r-bad/stream-ticket": [{"json": {"url": "/api/v2/media/b.wav"}}],
                   "POST /api/v2/tracks/r-gone/stream-ticket": [{"json": {"url": "/api/v2/media/none.wav"}}],
                   "POST /api/v2/tracks/r-empty/stream-ticket": [{"json": {"url": "/api/v2/empty"}}],
                   "GET /api/v2/empty": [{"body": ""}]})");

    // The analysis starts once, before the interface hears, once, that the
    // library changed.
    std::vector<std::string> after_import;
    // Both callbacks append to the same vector, so one comparison checks how often each ran and in
    // which order. They must be in place before the import starts.
    harness.app->state->manage(std::make_shared<analysis::BackgroundAnalysisHook>(
        analysis::BackgroundAnalysisHook{[&](const framework::AppHandle*) { after_import.push_back("analysis"); }}));
    auto heard = harness.app->events->listen("library:rescanned",
                                             [&](const framework::Event&) { after_import.push_back("rescanned"); });
    // r-song appears twice on purpose. The first is imported; the second is expected as failed,
    // not as already_linked, even though the link exists by the end of the run.
    const auto answer =
        import_ids(R"("r-song","r-twin","r-linked","r-unknown","r-mpc","r-bad","r-song","r-gone","r-empty")");
    EXPECT_EQ(after_import, (std::vector<std::string>{"analysis", "rescanned"}));
    ASSERT_TRUE(answer.ok) << answer.json;
    const auto placed = folder / "Art_ist" / "Album" / "2-03 - Song (2).wav";
    // The new id is looked up by the exact path the file should have. Were there no such row,
    // stoll would throw on the empty result and end the test here.
    const auto song = std::stoll(sql("SELECT id FROM track WHERE file_path = '" + placed.string() + "'"));
    EXPECT_EQ(answer.json,
              R"({"imported":[{"remote_track_id":"r-song","local_track_id":)" + std::to_string(song) + R"(,"path":")" +
                  placed.string() + R"(","full_hash":")" + b3(c) + R"("}],"skipped":[)"
                  R"({"remote_track_id":"r-twin","reason":"already_held","local_track_id":)" + std::to_string(twin) + "},"
                  R"({"remote_track_id":"r-linked","reason":"already_linked","local_track_id":)" + std::to_string(linked) + "},"
                  R"({"remote_track_id":"r-unknown","reason":"unknown_track","local_track_id":null},)"
                  R"({"remote_track_id":"r-mpc","reason":"unsupported_format","local_track_id":null},)"
                  R"({"remote_track_id":"r-bad","reason":"hash_mismatch","local_track_id":null},)"
                  R"({"remote_track_id":"r-song","reason":"failed","local_track_id":null},)"
                  R"({"remote_track_id":"r-gone","reason":"failed","local_track_id":null},)"
                  R"({"remote_track_id":"r-empty","reason":"failed","local_track_id":null}]})");
    EXPECT_EQ(b3(placed), b3(c));
    // Nothing but the earlier file and the import: no partial, no reserved name.
    EXPECT_EQ(files(), (std::vector<std::string>{"Art_ist/Album/2-03 - Song (2).wav", "Art_ist/Album/2-03 - Song.wav"}));
    // Three links are expected: the one made in advance, the download and the twin. The skipped
    // tracks leave none, and sorting by remote id makes the text comparable.
    EXPECT_EQ(sql("SELECT local_track_id || ':' || remote_track_id || ':' || status FROM remote_track_link "
                  "ORDER BY remote_track_id"),
              std::to_string(linked) + ":r-linked:confirmed\n" + std::to_string(song) + ":r-song:confirmed\n" +
                  std::to_string(twin) + ":r-twin:confirmed");
    // One event covers the whole run, however many tracks it held.
    EXPECT_EQ(rescans(), 1U);
    // The stream addresses carry their own ticket; the token never goes with them.
    for (const auto& r : peer->requests())
        if (r["path"].if_string()->starts_with("/api/v2/media/") || *r["path"].if_string() == "/api/v2/empty") {
            EXPECT_FALSE(r["headers"].contains("authorization")) << *r["path"].if_string();
        }
}

// Names from the server become path parts, so parts that would climb out of the folder or are
// unusable as names must be replaced by fixed ones.
TEST_F(ImportTest, NamesStayInsideTheFolderAndAnEmptyListScansNothing) {
    const auto c = sounds / "c.wav";
    // Title and artist are the parent directory, and "con" is a reserved device name on Windows
    // even with an extension. Track and disc 0 count as absent, so the file is plain
    // "Untitled.wav" with no number in front.
    server_track("r-dots", "..", "..", "con.live", 0, 0, "wav", size_of(c), "");
    peer->plan(R"({"POST /api/v2/tracks/r-dots/stream-ticket": [{"json": {"url": "/api/v2/media/c.wav"}}]})");
    // NULL stands for a server that gave no digest, so there is nothing to compare the download
    // with.
    put("UPDATE remote_track SET full_hash = NULL WHERE remote_id = 'r-dots'");
    const auto answer = import_ids(R"("r-dots")");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_NE(answer.json.find(R"("path":")" + (folder / "Unknown Artist" / "Unknown Album" / "Untitled.wav").string()),
              std::string::npos)
        << answer.json;
    // With no server digest the download's own is the link's proof.
    EXPECT_EQ(sql("SELECT verified_full_hash FROM remote_track_link WHERE remote_track_id = 'r-dots'"), b3(c));

    // The events of the first import are taken away here; otherwise its rescan would be counted
    // for the empty list below.
    harness.take_events();
    EXPECT_EQ(import_ids("").json, R"({"imported":[],"skipped":[]})");
    EXPECT_EQ(rescans(), 0U);
}

TEST_F(ImportTest, AFileTheScanPassesOverOrABrokenDownloadLeavesNothing) {
    // Progress is expected at 1 MiB, which is 1,048,576 bytes. The next full step at 2 MiB lies
    // beyond the 1,572,864 bytes of this file, so exactly one event remains.
    constexpr std::int64_t kJunkBytes = 1'572'864;  // one and a half MiB: one progress event
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the peer is asked for them.
    std::ofstream(tmp.path() / "media" / "junk.mp3", std::ios::binary) << std::string(kJunkBytes, 'x');
    server_track("r-junk", "Junk", "A", "B", 1, 1, "mp3", kJunkBytes, "");
    put("UPDATE remote_track SET full_hash = NULL WHERE remote_id = 'r-junk'");
    server_track("r-cut", "Cut", "A", "B", 2, 1, "wav", size_of(sounds / "c.wav"), b3(sounds / "c.wav"));
    // The junk download arrives complete and fails only at the scan, whereas r-cut breaks during
    // the transfer. Both must clean up after themselves.
    peer->plan(R"({"POST /api/v2/tracks/r-junk/stream-ticket": [{"json": {"url": "/api/v2/media/junk.mp3"}}],
                   "POST /api/v2/tracks/r-cut/stream-ticket": [{"json": {"url": "/api/v2/cut"}}],
                   "GET /api/v2/cut": [{"fixture": "c.wav", "drop": true}]})");
    const auto answer = import_ids(R"("r-cut","r-junk")");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, R"({"imported":[],"skipped":[{"remote_track_id":"r-cut","reason":"failed","local_track_id":null},)"
                           R"({"remote_track_id":"r-junk","reason":"not_indexed","local_track_id":null}]})");
    EXPECT_EQ(files(), std::vector<std::string>{});
    EXPECT_EQ(sql("SELECT count(*) FROM remote_track_link"), "0");
    std::vector<wire::Value> progress;
    std::size_t rescanned = 0;
    // Rescans and progress are gathered in a single pass because taking the events removes them.
    // Only events naming r-junk are kept, so whatever r-cut reported does not disturb the count.
    for (const auto& e : harness.take_events()) {
        rescanned += e.name == "library:rescanned";
        if (e.name == "remote:import-progress" && e.payload_json.find("r-junk") != std::string::npos)
            progress.push_back(*wire::Value::parse(e.payload_json));
    }
    EXPECT_EQ(rescanned, 0U);
    ASSERT_EQ(progress.size(), 1U);
    // The bound is a minimum, since the chunk that crosses 1 MiB may carry the count past it.
    EXPECT_GE(*progress[0]["received"].if_int(), 1'048'576);
    EXPECT_EQ(*progress[0]["total"].if_int(), kJunkBytes);
}

TEST_F(ImportTest, StartChecksFailTheWholeRun) {
    // Folder 8 has a row but no directory, while 99 below has no row at all; the two cases are
    // told apart by their messages.
    put("INSERT INTO library_folder (id, library_id, path) VALUES (8, 1, ?)", (tmp.path() / "nowhere").string());
    EXPECT_EQ(import_ids(R"("r")", 99).json, text("import: folder 99 not found"));
    EXPECT_EQ(import_ids(R"("r")", 8).json, text("import: " + (tmp.path() / "nowhere").string() + " is not reachable"));
    // This is folder 7, which is otherwise importable, so the refusal comes from offline mode
    // alone. The error replaces the whole answer instead of appearing as a skip.
    offline::set_offline(true);
    EXPECT_EQ(import_ids(R"("r")").json, text("offline"));
    offline::set_offline(false);
    // Folders are read by column name: one whose path is stored as a blob is left out.
    put("INSERT INTO library_folder (id, library_id, path) VALUES (9, 1, CAST(? AS BLOB))", folder.string() + "-blob");
    // Folder 8 is still listed, with exists set to false: a missing directory does not hide a
    // folder, an unreadable path column does.
    EXPECT_EQ(call("remote_import_folders", "{}").json,
              R"([{"folder_id":7,"library_id":1,"path":")" + folder.string() + R"(","exists":true},)"
              R"({"folder_id":8,"library_id":1,"path":")" + (tmp.path() / "nowhere").string() + R"(","exists":false}])");
}

// A folder row whose columns do not read is left out of the list, where it
// was once listed with its bytes read as a path.
TEST_F(ImportTest, AFolderRowOfAnotherTypeIsLeftOutOfTheList) {
    // SQLite keeps the type with each value, so the cast stores a real blob even in a text column.
    put("INSERT INTO library_folder (id, library_id, path) VALUES (8, 1, CAST('/blob/path' AS BLOB))");
    EXPECT_EQ(call("remote_import_folders", "{}").json,
              R"([{"folder_id":7,"library_id":1,"path":")" + folder.string() + R"(","exists":true}])");
}

TEST_F(ImportTest, AClaimedTrackIsLeftToTheImportThatHoldsIt) {
    server_track("r-held", "Held", "A", "B", 1, 1, "wav", size_of(sounds / "c.wav"), b3(sounds / "c.wav"));
    {
        // The claim lasts as long as this object, which is why it sits in a block of its own.
        auto claim = import::claim_track("r-held");
        ASSERT_TRUE(claim);
        EXPECT_FALSE(import::claim_track("r-held"));
        // Claims are held per track id, so another id stays free.
        EXPECT_TRUE(import::claim_track("r-other"));
        EXPECT_EQ(import_ids(R"("r-held")").json, R"({"imported":[],"skipped":[{"remote_track_id":"r-held","reason":"failed","local_track_id":null}]})");
    }
    // The block has ended and released the claim, so the same id can be claimed again.
    EXPECT_TRUE(import::claim_track("r-held"));
}

// Each name is taken by an empty file until the track is written into it; a
// name without an extension carries no dot, and a folder that is not there is
// an input/output error at once.
// A skip that involves no local track still carries the key, as null.
TEST(ImportSkipRecord, TheLocalTrackIsNullWhenNoneIsInvolved) {
    EXPECT_EQ(wire::to_json(import::ImportSkip{"r-1", import::ImportSkipReason::UnknownTrack, std::nullopt}),
              R"({"remote_track_id":"r-1","reason":"unknown_track","local_track_id":null})");
    EXPECT_EQ(wire::to_json(import::ImportSkip{"r-2", import::ImportSkipReason::AlreadyHeld, 8}),
              R"({"remote_track_id":"r-2","reason":"already_held","local_track_id":8})");
}

TEST(ImportNames, FreeNamesAreNumberedAndReservedOneByOne) {
    TempDir dir;
    // The number goes before the extension, as in "Song (2).flac"; with no extension it simply
    // ends the name.
    for (const auto& [ext, first, second] : {std::tuple{"flac", "Song.flac", "Song (2).flac"}, {"", "Song", "Song (2)"}}) {
        SCOPED_TRACE(ext);
        // Both calls ask for the same name. The first leaves an empty file behind, and that file
        // is what pushes the second on to " (2)".
        const auto a = remote::import::unique_file(dir.path(), "Song", ext);
        const auto b = remote::import::unique_file(dir.path(), "Song", ext);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->filename(), first);
        EXPECT_EQ(b->filename(), second);
        EXPECT_TRUE(std::filesystem::is_regular_file(*b));
    }
    // The missing directory is neither created nor taken for a used name, which would send the
    // search through ever higher numbers.
    const auto missing = remote::import::unique_file(dir.path() / "absent", "Song", "flac");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "io error: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace larkspin::test
