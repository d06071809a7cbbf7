// A replacement that fails at each of its steps puts the old file and the row
// back; faults are injected through the replacement's steps and through the
// real database.
#include "app/library/services/replace/replace_track_file.hpp"

#include <gtest/gtest.h>

#include "app/library/services/replace/replace_fixture.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

using library::replace::ReplaceSteps;

// Runs whole replacements of song.mp3 against the fixture's real database and files, with single
// steps swapped for ones that fail. Each test takes the real steps, overrides one or two, and
// calls replace_track_file() through replace_with(), or through failure_of() when only the message
// matters. Afterwards it compares the disk, the track row, the trash and the count of requested
// analyses with what that outcome should leave. The row's id is the thread through all of it: it
// has to survive success and failure alike.
class ReplaceTrackFileTest : public ReplaceFixture {
protected:
    tl::expected<library::replace::ReplacementOutcome, AppError> replace_with(const ReplaceSteps& steps,
                                                                          const fs::path& source) {
        return library::replace::replace_track_file(*state, engine.get(), h.app.get(), song_id, source.string(),
                                                    steps);
    }
    // A replacement that unexpectedly goes through yields the word "succeeded", so the comparison
    // fails with a readable text instead of reading an error that is not there.
    std::string failure_of(const ReplaceSteps& steps, const fs::path& source) {
        auto done = replace_with(steps, source);
        return done ? std::string("succeeded") : done.error().to_string();
    }
    // The destination of a replacement by new.FLAC: the song's folder and stem with the new
    // extension in lower case.
    fs::path flac() const { return music() / "song.flac"; }
};

std::error_code copy_really(const fs::path& from, const fs::path& to) {
    return library::replace::real_staging_ops().copy_new_file(from, to);
}

TEST_F(ReplaceTrackFileTest, AFailureAtEachStepRestoresTheFileAndTheRow) {
    const std::string eio = std::make_error_code(std::errc::io_error).message();
    struct Case {
        const char* name;
        // These need std::function, not a bare function pointer, because some cases capture the
        // fixture to reach its database and paths.
        std::function<void(ReplaceSteps&)> inject;
        std::string message;
    };
    const Case cases[] = {
        {"copy",
         [](ReplaceSteps& s) {
             s.staging.copy_new_file = [](const fs::path&, const fs::path&) {
                 return std::make_error_code(std::errc::io_error);
             };
         },
         "copy the new file: " + eio},
        {"move aside",
         [](ReplaceSteps& s) {
             s.staging.move_aside = [](const fs::path&, const fs::path&) {
                 return std::make_error_code(std::errc::io_error);
             };
         },
         "move the old file aside: " + eio},
        {"relink",
         [this](ReplaceSteps&) {
             // The trigger refuses only new paths that end in .flac, so the move to song.flac
             // aborts while an update back to song.mp3 would still be let through.
             run("CREATE TRIGGER refuse_relink BEFORE UPDATE OF file_path ON track"
                 " WHEN NEW.file_path LIKE '%.flac' BEGIN SELECT RAISE(ABORT, 'relink refused'); END");
         },
         "could not point the track at the new file: relink refused"},
        {"put in place: a file appears at the destination",
         [this](ReplaceSteps& s) {
             // The stranger's file is written during the copy, after the destination was found
             // free and before the copy is renamed there. Written any earlier, it would already be
             // there when the replacement is planned.
             s.staging.copy_new_file = [this](const fs::path& from, const fs::path& to) {
                 std::ofstream(flac()) << "someone else's";
                 return copy_really(from, to);
             };
         },
         flac().string() + " appeared in the meantime"},
        {"library did not take the new file",
         [](ReplaceSteps& s) {
             // Reports success without scanning anything. The replacement must therefore look at
             // what the library holds and not trust the result of the rescan.
             s.rescan = [](db::Pool&, const fs::path&, std::int64_t, const framework::AppHandle*) {
                 return tl::expected<void, AppError>{};
             };
         },
         "the library did not take the new file; the old one is back in place"},
    };
    for (const auto& c : cases) {
        // Starting from the real steps each time keeps an earlier case's fault out of this one.
        ReplaceSteps steps = library::replace::real_replace_steps();
        c.inject(steps);
        EXPECT_EQ(failure_of(steps, incoming() / "new.FLAC"), c.message) << c.name;
        // All cases share one song and one database, so a complete restoration is also what the
        // next case starts from.
        expect_untouched(c.name);
        EXPECT_EQ(count("SELECT COUNT(*) FROM track"), 1) << c.name;
        EXPECT_EQ(replace_file_bytes(incoming() / "new.FLAC"), replace_file_bytes(replace_fixture_files() / "new.FLAC"))
            << c.name;
        // The trigger lives in the database and not in the steps, so it would otherwise refuse the
        // later cases too.
        run("DROP TRIGGER IF EXISTS refuse_relink");
        if (fs::exists(flac())) {
            EXPECT_EQ(replace_file_bytes(flac()), "someone else's") << c.name;  // what appeared is never removed
            // Clears the destination so that the next case finds it free again.
            fs::remove(flac());
        }
    }
    EXPECT_EQ(analyses, 0);
}

TEST_F(ReplaceTrackFileTest, AfterAFailureTheNextScanReadsTheOldFileAgain) {
    ReplaceSteps steps = library::replace::real_replace_steps();
    steps.rescan = [](db::Pool&, const fs::path&, std::int64_t, const framework::AppHandle*) {
        return tl::expected<void, AppError>{};
    };
    ASSERT_FALSE(replace_with(steps, incoming() / "new.FLAC"));
    // The stored time of 0 matches no real file time, so the next scan cannot take the row for up
    // to date and reads song.mp3 again.
    EXPECT_EQ(count("SELECT file_modified FROM track WHERE id = ?", song_id), 0);  // marked as changed on disk
    scan();
    EXPECT_EQ(value("SELECT codec || ' ' || is_available FROM track WHERE id = ?", song_id), "MP3 1");
    EXPECT_NE(count("SELECT file_modified FROM track WHERE id = ?", song_id), 0);
}

TEST_F(ReplaceTrackFileTest, AnAdoptedFileAbsorbsItsRowAndStaysWhenTheLibraryDoesNotTakeIt) {
    // The proposed file already lies at the destination, so it is adopted where it stands, without
    // a copy. The scan first gives it a row of its own, which the relink then has to absorb.
    fs::copy_file(incoming() / "new.FLAC", flac());
    scan();
    const std::int64_t absorbed = id_at(flac());
    ASSERT_GT(absorbed, 0);

    ReplaceSteps untaken = library::replace::real_replace_steps();
    untaken.rescan = [](db::Pool&, const fs::path&, std::int64_t, const framework::AppHandle*) {
        return tl::expected<void, AppError>{};
    };
    EXPECT_EQ(failure_of(untaken, flac()), "the library did not take the new file; the old one is back in place");
    EXPECT_TRUE(fs::exists(flac()));  // an adopted file is never removed
    EXPECT_EQ(replace_file_bytes(song()), old_bytes);
    EXPECT_EQ(id_at(song()), song_id);
    // The roll-back restores the song's row but not the absorbed one; the adopted file stays
    // without a row until a scan finds it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM track WHERE id = ?", absorbed), 0);  // gone with the relink

    scan();  // the adopted file is a track of its own again
    ASSERT_GT(id_at(flac()), 0);
    auto done = library::replace::replace_track_file(*state, engine.get(), h.app.get(), song_id, flac().string());
    ASSERT_TRUE(done) << done.error().to_string();
    EXPECT_EQ(id_at(flac()), song_id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM track"), 1);
    EXPECT_FALSE(fs::exists(song()));
    EXPECT_EQ(trashed().size(), 1U);
}

TEST_F(ReplaceTrackFileTest, ARescanErrorAfterTheLibraryTookTheFileIsOnlyAWarning) {
    auto& log = LogCapture::instance();
    // The log capture is one shared instance, so the test compares the growth of the count and not
    // its absolute value.
    const std::size_t before = log.count("rescan after replacement reported an error");
    ReplaceSteps steps = library::replace::real_replace_steps();
    steps.rescan = [](db::Pool& pool, const fs::path& artwork, std::int64_t folder, const framework::AppHandle* app)
        -> tl::expected<void, AppError> {
        // The real rescan runs first, so the library has the new file by the time the made-up
        // error is returned. An error of the real rescan is passed on as it is.
        if (auto done = library::replace::real_replace_steps().rescan(pool, artwork, folder, app); !done) return done;
        return tl::unexpected(AppError::other("one file of the folder could not be read"));
    };
    auto done = replace_with(steps, incoming() / "new.FLAC");
    ASSERT_TRUE(done) << done.error().to_string();
    EXPECT_EQ(id_at(flac()), song_id);
    EXPECT_EQ(log.count("rescan after replacement reported an error"), before + 1);
    // The replacement asks once for the new file; its rescan leaves the analysis to it.
    EXPECT_EQ(analyses, 1);
}

TEST_F(ReplaceTrackFileTest, AScanThatKeepsRunningStopsTheReplacementBeforeAnythingIsTouched) {
    ReplaceSteps steps = library::replace::real_replace_steps();
    steps.scan_wait = std::chrono::milliseconds(50);
    {
        // The marker lives until the end of this block, so a scan counts as running for longer
        // than the 50 ms the replacement is willing to wait.
        scan::folder::ScanInFlight running;
        EXPECT_EQ(failure_of(steps, incoming() / "new.FLAC"), "a library scan is running; try again when it is done");
    }
    expect_untouched("scan running");
    // Even a failed staging leaves the work folder behind, so its absence shows that the
    // replacement stopped before staging began.
    EXPECT_FALSE(fs::exists(work()));
}

}  // namespace
}  // namespace larkspin::test
