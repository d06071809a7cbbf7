// Downloads of server tracks through the command table, against the stand-in's
// ticketed streams of an ffmpeg-made FLAC: the copy equals the file (b3sum), is
// named from the track id and its suffix, is digest-checked against the mirror,
// and nothing is left behind by any failure.

#include <gtest/gtest.h>

#include "app/base/in_flight.hpp"
#include "app/remote_library/transfers/file_names.hpp"
#include "app/remote_library/transfers/in_flight.hpp"
#include "app/state/activation.hpp"
#include "support/companion_media.hpp"
#include "support/json_value.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;

class DownloadCommandsTest : public CompanionMediaTest {
protected:
    fs::path downloads() const { return state->paths().remote_downloads_dir(profile_id); }
    Answer download(const std::string& id) { return harness.call("remote_download_track", R"({"trackId":")" + id + R"("})"); }
    // Counts the ticket requests of all tracks since the peer began recording, each match adding
    // one. Tests compare two readings to learn whether a download went to the server.
    std::size_t ticket_requests() {
        std::size_t n = 0;
        for (const auto& line : peer->request_lines()) n += line.ends_with("/stream-ticket");
        return n;
    }
};

TEST_F(DownloadCommandsTest, ACopyEqualsTheServersFileAndIsRecordedOnce) {
    const std::string digest = b3sum_of(media() / "song.flac");
    streamed("t1");
    // The mirror gets the file's real digest, so the check after the transfer can pass. The suffix
    // is in capitals on purpose: the copy's extension must still come out as .flac.
    mirrored("t1", "FLAC", digest);
    const auto first = download("t1");
    ASSERT_TRUE(first.ok) << first.json;
    const auto record = parse_json(first.json);
    const fs::path copy = *record["path"].if_string();
    EXPECT_EQ(copy, downloads() / remote_library::transfers::file_name_for("t1", "FLAC"));
    EXPECT_EQ(copy.extension(), ".flac");
    EXPECT_EQ(b3sum_of(copy), digest);
    EXPECT_EQ(*record["full_hash"].if_string(), digest);
    EXPECT_EQ(*record["size"].number(), static_cast<double>(fs::file_size(media() / "song.flac")));
    // Exactly one file also means that no partial copy stays beside the finished one.
    EXPECT_EQ(files_in(downloads()), 1U);
    // The stream address carries its ticket: no token travels with it.
    for (const auto& r : peer->requests())
        if (r["path"].if_string()->starts_with("/api/v2/stream/")) {
            EXPECT_FALSE(r["headers"].contains("authorization"));
        }

    // Already downloaded: the stored record, without asking the server.
    const auto tickets = ticket_requests();
    // The whole answer must equal the first one, so the stored record is returned unchanged, and
    // the equal ticket count shows that no new transfer began.
    EXPECT_TRUE(Succeeds(download("t1"), first.json));
    EXPECT_EQ(ticket_requests(), tickets);
    // A row whose file is gone is fetched again and its row overwritten.
    fs::remove(copy);
    // The row alone does not count as a download. With the file removed one more ticket is asked
    // for, and the row count of 1 shows that the old row was replaced rather than joined by a
    // second.
    const auto again = download("t1");
    ASSERT_TRUE(again.ok) << again.json;
    EXPECT_EQ(ticket_requests(), tickets + 1);
    EXPECT_EQ(column("SELECT COUNT(*) FROM remote_track_download").front(), "1");
    EXPECT_TRUE(fs::exists(copy));
}

TEST_F(DownloadCommandsTest, ProgressComesPerMebibyteAndWithoutATotalWhenNoLengthIsDeclared) {
    // A body of 3 MiB and a bit, sent chunked.
    std::string big(3 * 1048576 + 10, 'x');
    std::ofstream(media() / "big.bin", std::ios::binary) << big;
    streamed("big", false, "big.bin");
    // No suffix and no digest are mirrored for this track; its copy is then named with .bin.
    mirrored("big", std::nullopt);
    // Empties the queue of earlier events, so that the loop below sees those of this download
    // only.
    harness.take_events();
    const auto answer = download("big");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_TRUE(answer.json.find(".bin\"") != std::string::npos) << answer.json;
    std::vector<std::string> progress;
    for (const auto& e : harness.take_events())
        if (e.name == "remote:download-progress") progress.push_back(e.payload_json);
    ASSERT_FALSE(progress.empty());
    // The body has 3145738 bytes, three steps of 1048576 and 10 over. Three events are therefore
    // the most that fit, and the last 10 bytes earn none. Fewer are allowed, because a read may
    // carry the count past a step.
    ASSERT_LE(progress.size(), 3U);
    double last = 0;
    for (const auto& p : progress) {
        const auto event = parse_json(p);
        EXPECT_EQ(*event["track_id"].if_string(), "big");
        EXPECT_TRUE(event["total"].is_null()) << p;
        // The distance is measured from the previous event, and from zero for the first, so a late
        // event moves the next one back as well.
        EXPECT_GE(*event["received"].number() - last, 1048576.0) << p;
        last = *event["received"].number();
    }
}

// The cases share one track and run in order. Each starts with an empty remote_track table and
// ends with an empty plan, so neither a digest nor a scripted reply reaches the next case.
TEST_F(DownloadCommandsTest, EveryFailureLeavesNoFileAndNoRow) {
    streamed("t1");
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string failure;
    };
    // As long as a real digest in hex, so the download fails on the comparison and not on the
    // digest's form.
    const std::string wrong_digest(64, 'a');
    const Case cases[] = {
        {"the mirror holds another digest", [&] { mirrored("t1", "flac", wrong_digest); },
         R"("download: hash mismatch for t1")"},
        {"the server sends nothing", [&] {
             peer->plan(R"({"POST /api/v2/tracks/t1/stream-ticket":[{"json":{"url":"/empty"}}],"GET /empty":[{"body":""}]})");
         }, R"("download: server sent no audio")"},
        {"the server refuses the stream", [&] {
             peer->plan(R"({"POST /api/v2/tracks/t1/stream-ticket":[{"json":{"url":"/gone"}}],"GET /gone":[{"status":410}]})");
         }, R"("download refused: HTTP 410")"},
        {"the ticket leaves the server", [&] {
             // The address begins with a slash yet is not a path: two slashes put a host name
             // first, so following it would lead to another server.
             peer->plan(R"({"POST /api/v2/tracks/t1/stream-ticket":[{"json":{"url":"//elsewhere/x"}}]})");
         }, R"("stream ticket: remote server returned a non-relative stream URL")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("DELETE FROM remote_track");
        c.arrange();
        EXPECT_TRUE(Fails(download("t1"), c.failure));
        EXPECT_EQ(files_in(downloads()), 0U);
        EXPECT_EQ(column("SELECT COUNT(*) FROM remote_track_download").front(), "0");
        peer->plan("{}");
    }
    // The stand-in drops the connection half-way through the body.
    peer->plan(R"({"POST /api/v2/tracks/t1/stream-ticket":[{"json":{"url":"/half"}}],"GET /half":[{"fixture":"song.flac","drop":true}]})");
    // The mirror table was emptied in the loop and not filled again, so no digest is there to
    // expose the short body; the broken connection itself must fail the download. Only the start
    // of the message is compared, as the rest describes the transport error.
    const auto dropped = download("t1");
    EXPECT_FALSE(dropped.ok);
    EXPECT_EQ(dropped.json.rfind("\"download: ", 0), 0U) << dropped.json;
    EXPECT_EQ(files_in(downloads()), 0U);
    EXPECT_EQ(column("SELECT COUNT(*) FROM remote_track_download").front(), "0");
}

TEST_F(DownloadCommandsTest, OneTransferPerTrackAndOfflineTouchesNothing) {
    streamed("t1");
    {
        // Stands in for a transfer already running. The claim lasts until the end of this block,
        // and the download at the end of the test succeeds only because it was given back.
        auto held = in_flight::claim_in_flight("t1");
        ASSERT_TRUE(held);
        EXPECT_TRUE(Fails(download("t1"), R"("this track is already downloading")"));
    }
    offline::set_offline(true);
    EXPECT_TRUE(Fails(download("t1"), R"({"kind":"offline","message":"offline","params":{}})"));
    // Covers both refusals: neither the claimed track nor the offline switch let a request out.
    EXPECT_TRUE(peer->request_lines().empty());
    offline::set_offline(false);
    EXPECT_TRUE(download("t1").ok);
}

// The expired token is noticed at the ticket request. One refresh must be enough to go on, and the
// copy still has to equal the server's file.
TEST_F(DownloadCommandsTest, AnExpiredTokenIsRefreshedOnceForTheTicket) {
    streamed("t1");
    peer->plan(R"({"POST /api/v2/auth/refresh":[{"pass":true}]})");
    ASSERT_TRUE(peer->control("expire"));
    const auto answer = download("t1");
    ASSERT_TRUE(answer.ok) << answer.json;
    std::size_t refreshes = 0;
    for (const auto& line : peer->request_lines()) refreshes += line == "POST /api/v2/auth/refresh";
    EXPECT_EQ(refreshes, 1U);
    EXPECT_EQ(b3sum_of(*parse_json(answer.json)["path"].if_string()), b3sum_of(media() / "song.flac"));
}

// Follows two downloads through listing, totals, removal and clearing. Rows are spoiled on the way
// and repaired before the next step, so the order of the statements matters.
TEST_F(DownloadCommandsTest, ListInfoRemoveAndClear) {
    EXPECT_TRUE(Succeeds(harness.call("remote_downloads_info"), R"({"bytes":0,"tracks":0})"));
    EXPECT_TRUE(Succeeds(harness.call("remote_list_downloads"), "[]"));
    EXPECT_TRUE(Succeeds(harness.call("remote_clear_downloads"), "0"));
    streamed("a");
    streamed("b");
    const auto a = download("a");
    ASSERT_TRUE(a.ok);
    const auto b = download("b");
    ASSERT_TRUE(b.ok);
    // Both downloads may have finished at the same moment, so the times are set by hand. The list
    // runs from newest to oldest: b with 9 comes before a with 5.
    put("UPDATE remote_track_download SET downloaded_at = 5 WHERE remote_track_id = 'a'");
    put("UPDATE remote_track_download SET downloaded_at = 9 WHERE remote_track_id = 'b'");
    const auto size = fs::file_size(media() / "song.flac");
    EXPECT_TRUE(Succeeds(harness.call("remote_downloads_info"),
                         R"({"bytes":)" + std::to_string(2 * size) + R"(,"tracks":2})"));
    const auto listed = parse_json(harness.call("remote_list_downloads").json);
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(*listed[0]["remote_track_id"].if_string(), "b");
    // A row that does not read as a download fails the listing, not lists size 0.
    put("UPDATE remote_track_download SET size = 'many' WHERE remote_track_id = 'a'");
    const auto unreadable = harness.call("remote_list_downloads");
    EXPECT_FALSE(unreadable.ok) << unreadable.json;
    EXPECT_EQ(unreadable.json.rfind("\"database error: ", 0), 0U) << unreadable.json;
    // Nor do the totals read a REAL sum as a whole number of bytes.
    const auto totals = harness.call("remote_downloads_info");
    // SQLite's SUM takes the text 'many' as zero but then answers a REAL, a plausible number that
    // is too small. The command has to fail and name the bytes column; its quotes are escaped
    // because the message is itself a JSON string.
    EXPECT_FALSE(totals.ok) << totals.json;
    EXPECT_NE(totals.json.find("\\\"bytes\\\""), std::string::npos) << totals.json;
    put("UPDATE remote_track_download SET size = " + std::to_string(size) + " WHERE remote_track_id = 'a'");
    // A file already gone still removes its row.
    fs::remove(*parse_json(b.json)["path"].if_string());
    // The answer tells whether a row was removed, hence true first and false when asked again.
    EXPECT_TRUE(Succeeds(harness.call("remote_remove_download", R"({"trackId":"b"})"), "true"));
    EXPECT_TRUE(Succeeds(harness.call("remote_remove_download", R"({"trackId":"b"})"), "false"));
    // An id that does not read fails the clearing instead of counting nothing.
    put("UPDATE remote_track_download SET remote_track_id = NULL WHERE remote_track_id = 'a'");
    const auto cleared = harness.call("remote_clear_downloads");
    EXPECT_FALSE(cleared.ok) << cleared.json;
    EXPECT_NE(cleared.json.find("remote_track_id"), std::string::npos) << cleared.json;
    put("UPDATE remote_track_download SET remote_track_id = 'a' WHERE remote_track_id IS NULL");
    // The count of 1 also shows that the failed clearing before it left the row in place.
    EXPECT_TRUE(Succeeds(harness.call("remote_clear_downloads"), "1"));
    EXPECT_EQ(files_in(downloads()), 0U);
    offline::set_offline(true);
    // Clearing works on local files and rows, so being offline does not refuse it; 0 means nothing
    // was left to remove.
    EXPECT_TRUE(Succeeds(harness.call("remote_clear_downloads"), "0"));
    state::deactivate(*state);
    EXPECT_TRUE(Fails(harness.call("remote_downloads_info"), R"("no profile is currently active")"));
}

}  // namespace
}  // namespace larkspin::test
