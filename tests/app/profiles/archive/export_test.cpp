// The profile export on a real scanned library: what standard zip readers see,
// the exact manifest, a database copy that carries no secret, the refusal of a
// copy that keeps one, the old target kept on failure, and the checkpoint of the
// active and of an inactive profile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/browse/browse_fixture.hpp"
#include "app/profiles/archive/checkpoint.hpp"
#include "app/profiles/archive/archive_writer.hpp"
#include "app/profiles/archive/export.hpp"
#include "app/storage/pending_exports.hpp"
#include "app/profiles/archive/manifest.hpp"
#include "core/archive/zip_writer.hpp"
#include "core/base/clock.hpp"
#include "core/db/busy_budget.hpp"
#include "support/byte_files.hpp"
#include "support/in_child.hpp"
#include "support/program.hpp"
#include "support/zip_inspect.hpp"

namespace larkspin::profiles::archive {
namespace {

namespace fs = std::filesystem;

// Splits on newlines the way std::getline does: a trailing newline adds no empty last item and an
// empty text gives an empty list, so the result's size can be taken as the number of entries
// printed.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Sorted because directory iteration has no defined order, while callers compare the whole list
// with an expected one. Sub-folders are listed by name but not entered, and a folder that does not
// exist throws.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as an empty string, so comparing with the old target's text
// catches a deleted target as well as a changed one.
std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every test gets a freshly scanned profile as the active one. The tests then change its database
// directly through sqlite_answer or exec and look at what export_profile makes of that.
class ExportTest : public test::BrowseFixture {
protected:
    void SetUp() override {
        test::BrowseFixture::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so without this
        // check the scan would run on a half-built fixture.
        if (HasFatalFailure()) return;
        scan_generated_library();
    }

    fs::path db() const { return state->paths().profile_db_path(profile_id); }

    // The archive's "data.db", written out for the sqlite3 tool.
    fs::path extracted_db(const fs::path& archive) {
        // The name is fixed, so a second call in one test overwrites the first extraction. The
        // stream is a temporary, closed at the end of its statement, so the bytes are on file
        // before sqlite3 opens them.
        const fs::path out = tmp.path() / "extracted.db";
        std::ofstream(out, std::ios::binary) << test::zip_entry_text(archive, "data.db");
        return out;
    }

    // Fills each table the export has to strip with both kinds of value: those that must not
    // travel (secret, feed address, download path) and those that must (name, title). Call it once
    // per test: the episode refers to channel 1, and the closing count expects exactly one network
    // source.
    void seed_secrets() {
        const auto seeded = test::sqlite_answer(
            db(), "INSERT INTO network_source (uuid, kind, name, endpoint, secret, created_at) VALUES "
                  "('u-1', 'smb', 'NAS', 'nas.local', 'hunter2', 1);"
                  "INSERT INTO podcast_channel (feed_key, feed_url, title, site_url, image_url, etag, created_at, "
                  "updated_at) VALUES ('k', 'https://feeds.example/secret.xml', 'Show', 'https://show.example', "
                  "'https://show.example/i.jpg', 'W/\"1\"', 1, 1);"
                  "INSERT INTO podcast_episode (channel_id, item_key, title, enclosure_url, download_file, "
                  "first_seen_at, updated_at) VALUES (1, 'e', 'Ep', 'https://cdn.example/e.mp3?token=abc', "
                  "'/home/u/e.mp3', 1, 1);"
                  "INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES "
                  "('podcasts.enabled', 'true', 'bool', 1);"
                  "SELECT COUNT(*) FROM network_source;");
        ASSERT_EQ(seeded, "1");
    }
};

TEST_F(ExportTest, AnArchiveThatStandardReadersAcceptAndThatCarriesNoSecret) {
    seed_secrets();
    const fs::path target = tmp.path() / "out" / "Ann.larkspin";
    fs::create_directories(target.parent_path());
    // A partial of this target left by a crash two days ago is swept; a young one stays.
    const fs::path stale = target.parent_path() / "Ann.77-1.larkspin.partial";
    const fs::path young = target.parent_path() / "Ann.77-2.larkspin.partial";
    std::ofstream(stale) << "x";
    std::ofstream(young) << "x";
    // The sweep goes by age, so the file's time is set back 48 hours. This has to follow the
    // write, which would set the time to now again.
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(48));
    // A thumbnail still being written when the export lists the folder.
    std::ofstream(state->paths().profile_artwork_dir(profile_id) / "cover.4711-0.jpg.partial") << "x";

    {
        // The fixed time is in milliseconds: 1'766'000'000'250 is 2025-12-17 19:33:20.250 UTC. The
        // manifest keeps the .250, while zip entry times carry whole seconds in steps of two,
        // which the even 20 survives unchanged.
        clock::ScopedTestClock at(1'766'000'000'250);
        // No id is given, so the active profile is exported; the manifest check below confirms
        // that by its source_profile_id.
        auto done = export_profile(*state, std::nullopt, target);
        ASSERT_TRUE(done) << done.error().to_string();
    }
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_TRUE(test::unzip_test_passes(target));

    const auto entries = lines(test::zip_entries(target));
    // The manifest, the database and at least two artwork files make four. It is fatal because the
    // next lines index into the list.
    ASSERT_GE(entries.size(), 4u) << test::zip_entries(target);
    EXPECT_TRUE(entries[0].starts_with("manifest.json|"));
    EXPECT_TRUE(entries[1].starts_with("data.db|"));
    std::set<std::string> times;
    std::size_t artwork = 0;
    for (const auto& e : entries) {
        EXPECT_NE(e.find("|8|100644|"), std::string::npos) << e;
        EXPECT_TRUE(e.ends_with("|0")) << e;
        // Cuts out the time field with its leading bar and without the closing one, as in "|(2025,
        // 12, 17, 19, 33, 20)". The set drops duplicates, so ending with one member proves that
        // all entries carry the same time.
        times.insert(e.substr(e.find("|("), e.rfind('|') - e.find("|(")));
        artwork += e.starts_with("artwork/");
        EXPECT_EQ(e.find(".partial"), std::string::npos) << e;
    }
    EXPECT_EQ(times, std::set<std::string>{"|(2025, 12, 17, 19, 33, 20)"});
    EXPECT_GE(artwork, 2u) << "the scanned covers and their thumbnails travel";
    EXPECT_EQ(test::zipinfo_verbose(target).find("Zip64"), std::string::npos);

    // Compared as a whole text, so key order, indentation and the lack of a final newline are all
    // pinned; a change to any of them in the manifest writer has to be made here too.
    EXPECT_EQ(test::zip_entry_text(target, "manifest.json"),
              "{\n  \"archive_version\": 1,\n  \"app_version\": \"2.4.0\",\n  \"profile_name\": \"Ann\",\n"
              "  \"source_profile_id\": " + std::to_string(profile_id) +
                  ",\n  \"exported_at\": \"2025-12-17T19:33:20.250+00:00\"\n}");

    const fs::path copy = extracted_db(target);
    EXPECT_EQ(test::sqlite_answer(copy, "PRAGMA quick_check"), "ok");
    EXPECT_EQ(test::sqlite_answer(copy, "SELECT COUNT(*) FROM track"), "10");
    // 'none' appears only when the secret is NULL; one merely set to an empty string would answer
    // "NAS|". The row itself must survive with its name.
    EXPECT_EQ(test::sqlite_answer(copy, "SELECT name, COALESCE(secret, 'none') FROM network_source"), "NAS|none");
    // COALESCE answers the first value that is not NULL, so 'none' means that all four columns
    // were cleared; a single one left behind would show up in its place.
    EXPECT_EQ(test::sqlite_answer(copy, "SELECT title, COALESCE(feed_url, site_url, image_url, etag, 'none') FROM "
                                        "podcast_channel"),
              "Show|none");
    EXPECT_EQ(test::sqlite_answer(copy, "SELECT COALESCE(enclosure_url, download_file, 'none') FROM podcast_episode"),
              "none");
    // Here the whole row has to go, unlike the network source and the podcast rows, which stay
    // with some columns cleared.
    EXPECT_EQ(test::sqlite_answer(copy, "SELECT COUNT(*) FROM profile_setting WHERE key = 'podcasts.enabled'"), "0");
    // The vacuum left no page that still holds the secret text.
    EXPECT_EQ(bytes_of(copy).find("hunter2"), std::string::npos);
    // A search of the raw bytes is needed because SQLite can leave old content in free pages,
    // where no query would show it.
    EXPECT_EQ(bytes_of(copy).find("secret.xml"), std::string::npos);
    // The live database keeps everything; no temporary copy is left beside it.
    EXPECT_EQ(test::sqlite_answer(db(), "SELECT secret FROM network_source"), "hunter2");
    for (const auto& name : names_in(db().parent_path())) EXPECT_FALSE(name.starts_with("export-")) << name;
}

// The cases share one profile and run in order, each building on the state the previous one left.
// After each failure the same checks run: exact error, old target intact, no partial, no database
// copy, no pending record.
TEST_F(ExportTest, FailuresLeaveTheOldTargetByteForByteAndNoPartial) {
    seed_secrets();
    const fs::path target = tmp.path() / "Ann.larkspin";
    std::ofstream(target) << "the previous archive";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string error;
    };
    const fs::path huge = artwork / "huge.bin";
    const std::vector<Case> cases = {
        {"a trigger that restores the secret",
         [&] {
             // The trigger is part of the schema, so it travels into the database copy. When the
             // export clears the secret there, the trigger writes 'back', and the check after the
             // clearing must notice it. It needs the row from seed_secrets, since it fires per
             // updated row.
             ASSERT_EQ(test::sqlite_answer(db(), "CREATE TRIGGER keep_secret AFTER UPDATE OF secret ON network_source "
                                                 "BEGIN UPDATE network_source SET secret = 'back' WHERE id = NEW.id; "
                                                 "END; SELECT 1"),
                       "1");
         },
         "archive: unreadable: network_source kept what must not travel"},
        {"an artwork file over 4 GiB - 1 bytes",
         [&] {
             // The trigger has to go first, or this case would fail on the secret again and never
             // reach the artwork.
             ASSERT_EQ(test::sqlite_answer(db(), "DROP TRIGGER keep_secret; SELECT 1"), "1");
             const int fd = ::open(huge.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
             ASSERT_GE(fd, 0);
             // ftruncate sets the length without writing data, so the file is sparse and takes
             // almost no disk. One byte over kMaxEntryBytes (4 GiB - 1) gives exactly 4 GiB, the
             // smallest size to be refused.
             ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(larkspin::archive::kMaxEntryBytes) + 1), 0);
             ::close(fd);
         },
         "zip error: artwork/huge.bin: larger than 4 GiB - 1 bytes"},
    };
    for (const auto& c : cases) {
        c.arrange();
        auto failed = export_profile(*state, profile_id, target);
        ASSERT_FALSE(failed) << c.what;
        EXPECT_EQ(failed.error().to_string(), c.error) << c.what;
        EXPECT_EQ(bytes_of(target), "the previous archive") << c.what;
        EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"Ann.larkspin", "data"})) << c.what;
        for (const auto& name : names_in(db().parent_path())) EXPECT_FALSE(name.starts_with("export-")) << name;
        // A finished export, failed or not, leaves nothing for the next start to sweep.
        EXPECT_FALSE(fs::exists(state->paths().data_root() / storage::kPendingExportsRecord)) << c.what;
    }
    // Removed so that the exports below can fail only for their own reason.
    fs::remove(huge);
    auto missing = export_profile(*state, 999, target);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "profile not found: id=999");
    // The profile's name is read by column name: one stored as a blob fails the
    // export rather than going into the manifest as the text of its bytes.
    ASSERT_EQ(test::sqlite_answer(state->paths().app_db_path(), "UPDATE profile SET name = CAST(name AS BLOB) "
                                                                "WHERE id = " + std::to_string(profile_id) + "; SELECT 1"),
              "1");
    auto mistyped = export_profile(*state, profile_id, target);
    ASSERT_FALSE(mistyped);
    // rfind with position 0 matches only at the very start, so this is a prefix test; the rest of
    // the message is left open.
    EXPECT_EQ(mistyped.error().to_string().rfind("database error: ", 0), 0U) << mistyped.error().to_string();
    EXPECT_EQ(bytes_of(target), "the previous archive");
}

// With no room left for another thread's stack the copy cannot start: the
// archive fails with an error and leaves nothing behind.
TEST(ArchiveWriter, ACopyThreadThatCannotStartFailsTheArchive) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#else
    // Runs in a child process because the address-space limit applies to the whole process and,
    // with the hard limit lowered too, could not be raised again by an ordinary user.
    test::in_child([](const fs::path& dir) {
        std::ofstream(dir / "data.db") << "not read: the copy never starts";
        const ArchiveSources sources{dir, dir / "data.db", dir / "artwork", std::nullopt};
        const fs::path target = dir / "out.larkspin";
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        // The first number in statm is the process's virtual size in pages. With 5,000 pages of
        // 4,096 bytes the limit is 20,480,000 + 4,194,304 = 24,674,304 bytes: room for small
        // allocations, but not for a thread stack of the usual 8 MiB.
        const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (4u << 20);
        const rlimit limit{room, room};
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
        const auto written = write_to(target, sources, manifest_for("Ann", 1, 0));
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.error().to_string().starts_with("export: the database copy could not start: "))
            << written.error().to_string();
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"data.db"}));
    });
#endif
}

// A sub-folder of the artwork cache that cannot be listed is an input/output
// failure of the archive, not a part silently left out of it.
TEST(ArchiveWriter, AnArtworkFolderThatCannotBeListedFailsTheArchive) {
    // A child process again, since giving up root cannot be undone for the tests that follow.
    test::in_child([](const fs::path& dir) {
        const fs::path art = dir / "artwork";
        fs::create_directories(art / "locked");
        std::ofstream(art / "kept.jpg") << "kept";
        std::ofstream(art / "locked" / "hidden.jpg") << "hidden";
        if (::geteuid() == 0) {
            // Root lists any folder: the archive is written as a user no folder lets in.
            constexpr uid_t kNobody = 65534;
            // The folder itself changes owner too, because the archive is created in it, and only
            // an owner may change the permissions of "locked" afterwards.
            for (const fs::path& p : {dir, art, art / "kept.jpg", art / "locked", art / "locked" / "hidden.jpg"})
                ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
            // The group goes first: once the user id is dropped, the process no longer has the
            // right to change its group.
            ASSERT_EQ(::setgid(kNobody), 0);
            ASSERT_EQ(::setuid(kNobody), 0);
        }
        fs::permissions(art / "locked", fs::perms::none);
        const ArchiveSources sources{dir, dir / "data.db", art, std::nullopt};
        const auto written = write_to(dir / "out.larkspin", sources, manifest_for("Ann", 1, 0));
        // Restored before the assertions, since a fatal one returns at once and would leave a
        // folder that the clean-up cannot enter.
        fs::permissions(art / "locked", fs::perms::owner_all);
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.error().to_string().starts_with("io error: ")) << written.error().to_string();
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"artwork"}));
    });
}

// The start-up sweep finds database copies by the exact name the copy gets.
TEST_F(ExportTest, TheDatabaseCopyNameIsRecognisedAndNothingElse) {
    const auto copy = make_travel_copy(db());
    ASSERT_TRUE(copy) << copy.error().to_string();
    EXPECT_TRUE(is_database_copy_name(copy->path().filename().string())) << copy->path();
    // Each name misses the accepted form in one respect, such as upper-case digits, a third group
    // starting with 1 instead of 4, a fourth starting with 7 instead of 8, an extra ending, or no
    // hyphens. A looser match would let the sweep take files that are not its own.
    for (const char* name : {"export-notes.tmp", "export-.tmp", "export-0F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B.tmp",
                             "export-0f1e2d3c-4b5a-1978-8a6b-5c4d3e2f1a0b.tmp",
                             "export-0f1e2d3c-4b5a-4978-7a6b-5c4d3e2f1a0b.tmp",
                             "export-0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.tmp.bak",
                             "export-0f1e2d3c4b5a49788a6b5c4d3e2f1a0b.tmp", "data.db"})
        EXPECT_FALSE(is_database_copy_name(name)) << name;
    EXPECT_TRUE(is_database_copy_name("export-0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.tmp"));
}

TEST_F(ExportTest, ALongReadOnTheActiveProfileRefusesTheCopy) {
    exec("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('t.mark', '1', 'string', 1)");
    auto leased = state->profile_pool();
    ASSERT_TRUE(leased);
    auto reader = (*leased)->acquire();
    ASSERT_TRUE(reader);
    // A plain BEGIN takes no snapshot yet; the first step of the SELECT does. The statement and
    // transaction then stay open to the end of the test, holding that snapshot during the export.
    ASSERT_TRUE((*reader)->exec("BEGIN"));
    auto stmt = (*reader)->prepare("SELECT id FROM track");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->step());
    // Meanwhile the log gains frames the reader's snapshot does not see.
    exec("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('t.later', '1', 'string', 1)");

    const fs::path target = tmp.path() / "busy.larkspin";
    // The checkpoint waits out the reader's snapshot in vain; 50 ms shows that as
    // well as SQLite's five seconds.
    const db::ScopedBusyBudget busy_budget(std::chrono::milliseconds(50));
    auto refused = export_profile(*state, std::nullopt, target);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), kCheckpointBusyText);
    EXPECT_FALSE(fs::exists(target));
}

// A row that exists only in the write-ahead log must reach the archive, which shows that the log
// is folded in before the database is copied, even for a profile that is not active.
TEST_F(ExportTest, AnInactiveProfileIsCheckpointedThroughItsOwnConnection) {
    const auto other = create("Bob");
    const fs::path other_db = state->paths().profile_db_path(other);
    ASSERT_TRUE(fs::exists(other_db));
    const fs::path wal = fs::path(other_db.string() + "-wal");
    // A writer that stays connected keeps its log file in place (idle, holding no
    // read), as a closed profile's log stands after a crash.
    auto writer = db::SqliteConnection::open(other_db);
    ASSERT_TRUE(writer);
    // Turning off automatic checkpoints keeps the new row in the log, so only the export's own
    // checkpoint can move it into the database file.
    ASSERT_TRUE((*writer)->exec("PRAGMA wal_autocheckpoint = 0; INSERT INTO profile_setting (key, value, value_type, "
                                "updated_at) VALUES ('t.only_in_wal', 'yes', 'string', 1)"));
    ASSERT_TRUE(fs::exists(wal));
    // Proves the starting point: with an empty log, the zero size checked after the export would
    // mean nothing.
    ASSERT_GT(fs::file_size(wal), 0u);

    const fs::path target = tmp.path() / "bob.larkspin";
    auto done = export_profile(*state, other, target);
    ASSERT_TRUE(done) << done.error().to_string();
    EXPECT_EQ(fs::file_size(wal), 0u) << "the log was folded in and emptied";
    EXPECT_EQ(test::sqlite_answer(extracted_db(target), "SELECT value FROM profile_setting WHERE key = 't.only_in_wal'"),
              "yes");
    EXPECT_NE(test::zip_entry_text(target, "manifest.json").find("\"profile_name\": \"Bob\""), std::string::npos);
    EXPECT_TRUE(state->active_profile_id() && *state->active_profile_id() == profile_id) << "Ann stays active";
}

}  // namespace
}  // namespace larkspin::profiles::archive
