// The tag workshop's file steps: the profile check, the local file of a track,
// the wait for folder scans, the pause of a playing track, the busy retry, the
// one-writer flag, the reopening of album decisions, and the reads and hash of
// a real file made by ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "app/commands/track/track_fixture.hpp"
#include "app/library/tag_workshop/album_reopen.hpp"
#include "app/library/tag_workshop/busy_retry.hpp"
#include "app/library/tag_workshop/file_steps.hpp"
#include "app/library/tag_workshop/writing_guard.hpp"
#include "app/scan/folder.hpp"
#include "app/tasks/registry.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/base/clock.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"
#include "support/wait.hpp"
#include "app/library/tag_workshop/workshop_fixture.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;
namespace workshop = tag_workshop;
using namespace std::chrono_literals;
using tagio::TagField;

// Every pause asked of the program's sleep, without sleeping.
struct SleepLog {
    // Lets the sleep hook append and taken() read from different threads.
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> pauses;
    // The hook captures this, so a SleepLog must stay where it was built. Declared last, it is
    // destroyed first, so the hook is gone before the vector and mutex it writes through.
    clock::ScopedTestSleep scope{[this](std::chrono::milliseconds d) {
        std::lock_guard lock(mutex);
        pauses.push_back(d);
    }};
    // Returns a copy made under the lock, so a caller can compare it while further pauses are
    // still being logged.
    std::vector<std::chrono::milliseconds> taken() {
        std::lock_guard lock(mutex);
        return pauses;
    }
};

// Adds nothing to the track command fixture; the subclass only gives these tests a suite name of
// their own.
class FileStepsTest : public TrackCommandTest {};

TEST_F(FileStepsTest, TheProfileStepAcceptsOnlyTheActiveProfile) {
    auto repo = workshop::profile_repo(*state, profile);
    ASSERT_TRUE(repo) << repo.error().to_string();
    EXPECT_EQ(repo->profile_id, profile);
    EXPECT_EQ(repo->pool().database_path(), pool->database_path());
    // Any id but the active one will do. With an active profile of 1 the expected message reads
    // "active profile changed (expected id=8, active id=Some(1))".
    const auto other = workshop::profile_repo(*state, profile + 7);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().to_string(), "active profile changed (expected id=" + std::to_string(profile + 7) +
                                             ", active id=Some(" + std::to_string(profile) + "))");
}

TEST_F(FileStepsTest, OnlyAnAvailableLocalTrackHasAFileToRewrite) {
    const auto local = track({.title = "Local", .file_path = "/music/a.flac"});
    const auto away = track({.title = "Away", .available = false, .file_path = "/music/b.flac"});
    const auto network = track({.title = "Net", .file_path = "lsnet://share/c.flac"});
    struct Case {
        std::int64_t id;
        std::optional<std::string> path;
    };
    // The last id belongs to no track: an unknown track is answered like one without a file.
    for (const auto& c : {Case{local, "/music/a.flac"}, Case{away, std::nullopt}, Case{network, std::nullopt},
                          Case{local + 1000, std::nullopt}}) {
        SCOPED_TRACE(c.id);
        const auto path = workshop::local_file_path(*pool, c.id);
        // Two layers are checked: the lookup itself must succeed in all four cases, and "no file
        // to rewrite" is an empty optional inside that success, not an error.
        ASSERT_TRUE(path) << path.error().message;
        EXPECT_EQ(*path, c.path);
    }
}

TEST_F(FileStepsTest, TheScanWaitEndsWithTheLastScanOrAtOnceWhenCancelled) {
    auto registry = TaskRegistry::create({});
    auto cancelled = registry->start(TaskKind::TagWorkshop, 1);
    ASSERT_TRUE(registry->cancel(cancelled.id()));
    auto running = registry->start(TaskKind::TagWorkshop, 1);
    // No scan is in flight yet, so this shows the cancel is looked at even when there is nothing
    // to wait for.
    EXPECT_FALSE(workshop::wait_for_scans(&cancelled)) << "cancelled with no scan running";
    EXPECT_TRUE(workshop::wait_for_scans(&running));
    EXPECT_TRUE(workshop::wait_for_scans(nullptr));

    // The object's lifetime is the running scan. It sits in a unique_ptr so that the reset further
    // down can end the scan in the middle of the test.
    auto scan = std::make_unique<scan::folder::ScanInFlight>();
    EXPECT_FALSE(workshop::wait_for_scans(&cancelled)) << "cancelled while a scan runs";

    // Stays empty until the thread's call returns, so an empty value means "still waiting", which
    // a plain bool could not tell from a false result.
    std::optional<bool> without_task;
    std::thread waiter([&] { without_task = workshop::wait_for_scans(nullptr); });
    // Goes on only once the thread is counted as a waiter; otherwise the later check that it has
    // not returned could pass merely because it had not started.
    ASSERT_TRUE(wait_until([] { return scan::folder::scan_waiters() == 1; }));
    std::optional<bool> with_task;
    std::thread cancel_waiter([&] { with_task = workshop::wait_for_scans(&running); });
    // The second waiter must be inside the wait before the cancel is sent, or the test would only
    // repeat the case of a task cancelled beforehand.
    ASSERT_TRUE(wait_until([] { return scan::folder::scan_waiters() == 2; }));
    registry->cancel(running.id());
    cancel_waiter.join();
    EXPECT_EQ(with_task, false) << "a cancel during the wait ends it";
    EXPECT_FALSE(without_task.has_value()) << "returned while the scan ran";
    // Ending the scan is what releases the waiter that has no task to cancel; joining it before
    // this would block forever.
    scan.reset();
    waiter.join();
    EXPECT_EQ(without_task, true);
}

TEST_F(FileStepsTest, OnlyTheLoadedTrackIsPausedAndThenGivenTime) {
    // The test keeps the receiving end, so each command the engine sends can be read back here
    // instead of reaching a decoder thread.
    auto [tx, rx] = audio::command_channel();
    audio::CommandReceiver decoder(std::move(rx));
    audio::AudioEngine engine(std::move(tx), std::make_shared<audio::PlaybackState>(), audio::EngineHooks{});
    // Storing the id is enough to make track 42 count as the loaded one; no audio is opened.
    engine.state().clock_track_id.store(42);
    SleepLog sleeps;
    struct Case {
        std::optional<std::int64_t> track;
        bool paused;
    };
    for (const auto& c : {Case{41, false}, Case{std::nullopt, false}, Case{42, true}}) {
        SCOPED_TRACE(c.track.value_or(-1));
        // The log runs on across the cases, so each one is judged by how much it adds rather than
        // by the total.
        const auto before = sleeps.taken().size();
        workshop::pause_if_playing(&engine, c.track);
        std::vector<audio::AudioCmd> sent;
        while (auto cmd = decoder.try_recv()) sent.push_back(std::move(*cmd));
        // An ASSERT, because sent[0] is read below and must exist.
        ASSERT_EQ(sent.size(), c.paused ? 1u : 0u);
        if (c.paused) {
            EXPECT_TRUE(std::holds_alternative<audio::AudioCmd::Pause>(sent[0].value));
            EXPECT_EQ(sleeps.taken().size(), before + 1);
            EXPECT_EQ(sleeps.taken().back(), 100ms);
        } else {
            EXPECT_EQ(sleeps.taken().size(), before) << "nothing to wait for";
        }
    }
    // Id 0 in the clock means nothing is loaded. Asking for track 0 would match it by number
    // alone, and still no pause may be sent.
    engine.state().clock_track_id.store(0);
    workshop::pause_if_playing(&engine, 0);
    EXPECT_FALSE(decoder.try_recv()) << "no loaded track is no track to pause";
    // A null engine is accepted too; returning without a crash is the whole check.
    workshop::pause_if_playing(nullptr, 42);
}

TEST(TagWorkshopBusyRetry, RetriesOnlyBusyOrLockedErrorsSixTimesAtMost) {
    // The codes are SQLite's: 5 is busy, 6 is locked, 1 is a general error. The shared-cache
    // variant is an extended code, 6 + 256 = 262, whose low byte is still 6, so a match on the
    // whole number would miss it.
    const DatabaseError busy{"database is locked", 5, DatabaseError::Kind::Engine};
    const DatabaseError locked_shared{"locked", 6 | (1 << 8), DatabaseError::Kind::Engine};
    const DatabaseError broken{"no such table", 1, DatabaseError::Kind::Engine};
    struct Case {
        const char* name;
        AppError error;
        int failures;  // before a success; 99 never succeeds
        // Counts the first attempt as well as the retries.
        int runs;
        std::vector<std::chrono::milliseconds> pauses;
        bool ok;
    };
    // Busy twice: runs 1 and 2 fail and sleep 50 and 100 ms, and run 3 succeeds. Always busy: six
    // runs have five pauses between them, doubling from 50 to 800 ms, with none after the last
    // failure. The final case carries the busy error's text without being a database error, so the
    // wording alone must not cause a retry.
    const Case cases[] = {
        {"busy twice", AppError(busy), 2, 3, {50ms, 100ms}, true},
        {"locked through the core error", AppError(CoreError(CoreError::Database{locked_shared})), 1, 2, {50ms},
         true},
        {"always busy", AppError(busy), 99, 6, {50ms, 100ms, 200ms, 400ms, 800ms}, false},
        {"another error", AppError(broken), 99, 1, {}, false},
        {"not a database error", AppError::other("database is locked"), 99, 1, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log for each case, so the whole pause list can be compared.
        SleepLog sleeps;
        int runs = 0;
        auto result = workshop::with_busy_retry([&]() -> tl::expected<int, AppError> {
            // Compares the count before this run: with failures at 2, the runs that see 0 and 1
            // fail and the one that sees 2 returns 7.
            if (runs++ < c.failures) return tl::unexpected(c.error);
            return 7;
        });
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(result.has_value(), c.ok);
        EXPECT_EQ(sleeps.taken(), c.pauses);
    }
    // The logs of the loop are gone by now; without this one the two retries would really sleep.
    SleepLog sleeps;
    int runs = 0;
    auto plain = workshop::with_busy_retry([&]() -> tl::expected<void, DatabaseError> {
        if (++runs < 3) return tl::unexpected(busy);
        return {};
    });
    EXPECT_TRUE(plain);
    EXPECT_EQ(runs, 3) << "a bare database error is retried too";
}

TEST(TagWorkshopWriting, OneWriterAtATimeAndTheFlagNeverOutlivesItsGuard) {
    // The flag is shared by the whole process, so this also catches one left on by an earlier
    // test.
    ASSERT_FALSE(workshop::is_writing());
    {
        auto first = workshop::WritingGuard::acquire();
        ASSERT_TRUE(first);
        auto second = workshop::WritingGuard::acquire();
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().to_string(), "the tag workshop is already writing a batch");
        EXPECT_TRUE(workshop::is_writing()) << "a refused writer leaves the holder's flag alone";
        auto moved = std::move(*first);
        // Assigning an error destroys the moved-from guard held in first. Ownership has passed to
        // moved, which alone clears the flag when the block ends.
        first = tl::unexpected(AppError::other("dropped"));
        EXPECT_TRUE(workshop::is_writing()) << "the moved-from guard does not clear it";
    }
    EXPECT_FALSE(workshop::is_writing());
    // A run that fails half-way still gives the flag back.
    const auto failing_run = []() -> tl::expected<void, AppError> {
        auto guard = workshop::WritingGuard::acquire();
        if (!guard) return tl::unexpected(guard.error());
        return tl::unexpected(AppError::other("write failed"));
    };
    EXPECT_FALSE(failing_run());
    // The guard is a temporary that dies with this statement, so the flag is already off on the
    // next line.
    EXPECT_TRUE(workshop::WritingGuard::acquire());
    EXPECT_FALSE(workshop::is_writing());
}

// The guard is the one way in and out of the process-wide WRITING flag: it
// swaps the flag on, refuses while the flag is on, and clears it when it goes.
TEST(TagWorkshopWriting, TheGuardSwapsTheProcessWideWritingFlag) {
    ASSERT_FALSE(workshop::WRITING.load());
    {
        auto held = workshop::WritingGuard::acquire();
        ASSERT_TRUE(held);
        EXPECT_TRUE(workshop::WRITING.load());
    }
    EXPECT_FALSE(workshop::WRITING.load());
    // Sets the flag by hand to stand for a writer that holds no guard in this test.
    workshop::WRITING.store(true);
    auto refused = workshop::WritingGuard::acquire();
    EXPECT_FALSE(refused);
    EXPECT_TRUE(workshop::WRITING.load()) << "the other writer's flag is left alone";
    // No guard owns this value, so nothing else would clear it, and later tests in the process
    // would find the flag on.
    workshop::WRITING.store(false);
}

// Of the four albums, one is applied with the batch's release, one is applied with another, one is
// only in review and one has no decision at all.
TEST_F(FileStepsTest, ReopeningLeavesOnlyDecisionsAppliedToTheBatchRelease) {
    const auto ann = artist("Ann");
    const auto same = album("Same", ann);
    const auto other = album("Other", ann);
    const auto review = album("Review", ann);
    const auto none = album("None", ann);
    // The matched year is always 2001; filled_year records whether the match also wrote it into
    // the album.
    const auto decide = [&](std::int64_t album_id, const char* status, const char* mbid, int filled_year) {
        exec("INSERT INTO musicbrainz_album (album_id, status, release_mbid, original_year, filled_year, matched_at)"
             " VALUES (?, ?, ?, 2001, ?, 1)",
             album_id, std::string(status), std::string(mbid), std::int64_t{filled_year});
    };
    decide(same, "applied", "rel-1", 0);
    decide(other, "applied", "rel-2", 1);
    decide(review, "review", "rel-1", 0);
    // Gives the album the year its decision claims to have filled, so that reopening has something
    // to take back. The song below gets the same for its own match row.
    exec("UPDATE album SET year = 2001 WHERE id = ?", other);
    const auto song = track({.title = "Song", .album_id = other, .year = 2001});
    exec("INSERT INTO musicbrainz_track (track_id, album_id, recording_mbid, score, filled_year)"
         " VALUES (?, ?, 'r', 1, 1)",
         song, other);

    // One decision that is to be kept and one album without any: nothing is reopened, and the
    // result is a successful false.
    const std::vector<std::int64_t> kept_only{same, none};
    auto unchanged = workshop::reopen_album_matches(*pool, kept_only, "rel-1");
    ASSERT_TRUE(unchanged) << unchanged.error().message;
    EXPECT_FALSE(*unchanged);

    const std::vector<std::int64_t> all{none, same, other, review};
    auto reopened = workshop::reopen_album_matches(*pool, all, "rel-1");
    ASSERT_TRUE(reopened) << reopened.error().message;
    EXPECT_TRUE(*reopened);
    // With a single decision left, group_concat yields just that album's id. The condition is
    // always true and only gives the bound 0 a place.
    EXPECT_EQ(integer("SELECT group_concat(album_id) FROM musicbrainz_album WHERE ?1 = ?1", 0), same);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM musicbrainz_track WHERE album_id = ?", other), 0);
    EXPECT_EQ(integer("SELECT year FROM album WHERE id = ?", other), std::nullopt) << "the filled year is taken back";
    EXPECT_EQ(integer("SELECT year FROM track WHERE id = ?", song), std::nullopt);

    // A release id stored as bytes of another type is no "rel-1": the walk fails
    // on it rather than keeping the decision as applied with the batch's release.
    exec("UPDATE musicbrainz_album SET release_mbid = CAST('rel-1' AS BLOB) WHERE album_id = ?", same);
    const std::vector<std::int64_t> odd{same};
    auto refused = workshop::reopen_album_matches(*pool, odd, "rel-1");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("release_mbid"), std::string::npos) << refused.error().message;
    // The failed call must leave the decision's row in place.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM musicbrainz_album WHERE album_id = ?", same), 1);
}

TEST_F(FileStepsTest, ReadsAndHashOfARealFile) {
    const fs::path file = workshop_fixture() / "credits.mp3";
    auto values = workshop::read_file_values(file);
    ASSERT_TRUE(values) << values.error();
    EXPECT_EQ(values->at(TagField::Title), "Song");
    EXPECT_FALSE(workshop::read_file_values(tmp.path() / "missing.mp3"));

    // The proposal holds only a title, so both texts stay empty, while the album artist's name is
    // read from the file's own tags.
    const auto only_file = workshop::read_album_artist_context(file, {{TagField::Title, "x"}});
    EXPECT_EQ(only_file.artist_text, std::nullopt);
    EXPECT_EQ(only_file.album_artist_text, std::nullopt);
    EXPECT_EQ(only_file.album_artist_name, "Ann & Co");
    // Proposed texts come through even though the file cannot be read: a missing file costs only
    // the name, not the whole result.
    const auto proposed = workshop::read_album_artist_context(tmp.path() / "missing.mp3",
                                                              {{TagField::Artist, "A"}, {TagField::AlbumArtist, "B"}});
    EXPECT_EQ(proposed.artist_text, "A");
    EXPECT_EQ(proposed.album_artist_text, "B");
    EXPECT_EQ(proposed.album_artist_name, std::nullopt) << "an unreadable file names no album artist";
    const auto without = workshop::read_album_artist_context(workshop_fixture() / "ids.flac", {});
    EXPECT_EQ(without.album_artist_name, std::nullopt) << "a file without an album artist names none";

    auto hash = workshop::file_hash(file);
    ASSERT_TRUE(hash);
    // The b3sum tool serves as an independent reference for the BLAKE3 hash. With --no-names it
    // prints the hex digest and a line end, hence the added newline.
    EXPECT_EQ(*hash + "\n", tool_output({"b3sum", "--no-names", file.string()}));
    EXPECT_FALSE(workshop::file_hash(tmp.path() / "missing.mp3"));
}

}  // namespace
}  // namespace larkspin::test
