/*
 * Exercises the copy that is made of a database before its pending migrations run, on real SQLite
 * files in temporary folders. The tests of run() bring a database to a chosen migration state,
 * call it with a scripted prompt, and then look at the folder, the copy and the questions that
 * were asked. Others call the naming, pruning, sweeping and hand-over helpers directly. The
 * BackupPrompt tests follow one question from its text through the question process and its exit
 * code back to a BackupChoice. Tests that leave entries or hooks behind in the process run their
 * body through in_child, and those that read the shared log look only at its newest part.
 */
#include "app/db/pre_migration_backup.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <sqlite3.h>

#include "app/db/backup_prompt.hpp"
#include "app/db/migrator.hpp"
#include "core/db/sqlite.hpp"
#include "db_fixture.hpp"
#include "support/dirs.hpp"
#include "support/in_child.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
namespace pmb = pre_migration_backup;
using pmb::BackupChoice;

// The version of the third migration in test::fake_set(), and so the number in the backup's file
// name. It has to change together with that set.
constexpr std::int64_t kV3 = 20260103000000;

// A prompt that answers from a script and remembers what it was told.
struct ScriptedPrompt {
    // Taken by position, one for each question. A question beyond the end makes at() throw, so a
    // prompt without answers also fails a test that expects no question.
    std::vector<BackupChoice> answers;
    std::vector<std::string> reasons;
    // Runs after the reason is stored and before the answer is returned, which lets a test change
    // the disk between a failed attempt and the next one.
    std::function<void()> on_ask;
    // The returned function holds a pointer to this object, so the object must stay in place for
    // as long as the prompt may be called.
    pmb::BackupPrompt prompt() {
        return [this](SchemaScope, const pmb::BackupFailure& f) {
            reasons.push_back(f.reason);
            if (on_ask) on_ask();
            // The reason was pushed just above, so the first question sees size 1 and reads
            // answers[0].
            const auto answer = answers.at(reasons.size() - 1);
            return answer;
        };
    }
};

// The files of a folder, leaving out SQLite's own -wal and -shm companions.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const auto name = e.path().filename().string();
        // SQLite adds and removes these two as connections come and go, which would make two
        // listings differ without any backup being involved.
        if (!name.ends_with("-wal") && !name.ends_with("-shm")) out.push_back(name);
    }
    // A directory iterator has no defined order; sorting lets callers compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

// A database with the first two fake migrations applied, so the third is pending.
struct PendingDb {
    // Members are built in this order and destroyed in reverse: db needs tmp, pool needs db, and
    // the pool handle is let go before the folder.
    test::TempDir tmp;
    fs::path db = tmp.path() / "data.db";
    std::shared_ptr<db::Pool> pool = test::open_pool(db);
    migrations::MigrationSet set = test::fake_set();
    PendingDb() {
        // Applies 20260101000000 and 20260102000000, which leaves kV3 as the only pending version.
        // An ASSERT cannot be used in a constructor, so a failure here is recorded and the test
        // goes on.
        EXPECT_TRUE(migrator::run(*pool, test::first(set, 2)));
        // A marker row in the table the second migration made, to be found again in the copy.
        test::exec(*pool, "INSERT INTO b (y) VALUES ('kept')");
    }
    fs::path backup() const { return *pmb::backup_path(db, kV3); }
    // A non-empty folder where the backup goes: the copy is made and verified,
    // then cannot be put in place.
    void block_backup() const {
        fs::create_directories(backup() / "x");
        std::ofstream(backup() / "x" / "f") << "x";
    }
};

// Covers both ways of having nothing to back up: a database that has no bookkeeping table yet, and
// one where the whole set is applied.
TEST(PreMigrationBackup, NothingPendingOrNoBookkeepingTouchesNoFileAndAsksNothing) {
    test::TempDir tmp;
    const fs::path db = tmp.path() / "app.db";
    auto pool = test::open_pool(db);
    ScriptedPrompt prompt;
    // Listed after the pool is open, so that whatever opening creates belongs to the baseline. The
    // second baseline below is taken after migrating for the same reason.
    const auto empty = names_in(tmp.path());
    ASSERT_TRUE(pmb::run(db, *pool, test::fake_set(), SchemaScope::App, prompt.prompt()));  // no bookkeeping
    EXPECT_EQ(names_in(tmp.path()), empty);
    ASSERT_TRUE(migrator::run(*pool, test::fake_set()));
    const auto migrated = names_in(tmp.path());
    ASSERT_TRUE(pmb::run(db, *pool, test::fake_set(), SchemaScope::App, prompt.prompt()));  // all applied
    EXPECT_EQ(names_in(tmp.path()), migrated);
    EXPECT_TRUE(prompt.reasons.empty());
}

TEST(PreMigrationBackup, APendingMigrationGetsOneVerifiedCopyNamedAfterTheLowestPendingVersion) {
    PendingDb d;
    ScriptedPrompt prompt;
    auto pending = pmb::lowest_pending_version(*d.pool, d.set);
    ASSERT_TRUE(pending);
    EXPECT_EQ(*pending, kV3);

    ASSERT_TRUE(pmb::run(d.db, *d.pool, d.set, SchemaScope::Profile, prompt.prompt()));
    EXPECT_TRUE(prompt.reasons.empty());
    EXPECT_EQ(d.backup().filename(), "data.db.pre-20260103000000.bak");
    ASSERT_TRUE(fs::is_regular_file(d.backup()));
    // The copy is written under a .partial name first; none may be left once it has its final
    // name.
    for (const auto& name : names_in(d.tmp.path())) EXPECT_EQ(name.find(".partial"), std::string::npos) << name;

    auto copy = std::move(*db::SqliteConnection::open_existing(d.backup()));
    auto check = std::move(*copy->prepare("PRAGMA integrity_check"));
    ASSERT_TRUE(*check.step());
    EXPECT_EQ(check.column_text(0), "ok");
    auto row = std::move(*copy->prepare("SELECT y FROM b"));
    ASSERT_TRUE(*row.step());
    EXPECT_EQ(row.column_text(0), "kept");

    // Backing up the same state again replaces the copy.
    const auto first_time = fs::last_write_time(d.backup());
    // Adds data but applies no migration, so kV3 stays the lowest pending version and the second
    // run aims at the same file name.
    test::exec(*d.pool, "INSERT INTO b (y) VALUES ('second')");
    ASSERT_TRUE(pmb::run(d.db, *d.pool, d.set, SchemaScope::Profile, prompt.prompt()));
    // Not strictly greater, because two writes close together can get the same timestamp. The row
    // count below is what shows that the content is new.
    EXPECT_GE(fs::last_write_time(d.backup()), first_time);
    // Lets go of the connection to the earlier copy before the path is opened afresh.
    copy.reset();
    auto again = test::open_pool(d.backup());
    // The rows 'kept' and 'second'; the first copy held just one.
    EXPECT_EQ(test::count(*again, "SELECT COUNT(*) FROM b"), 2);
}

// The copy names the main schema, so what a profile connection has attached
// beside it stays out of the copy whatever SQLite takes by default.
TEST(PreMigrationBackup, TheCopyIsMadeOfTheMainSchemaByName) {
    test::TempDir tmp;
    const fs::path file = tmp.path() / "data.db";
    // The trace below gets this vector as a raw pointer. It is declared before the pool, so it is
    // destroyed after the pool handle.
    auto statements = std::make_shared<std::vector<std::string>>();
    db::PoolOptions options;
    options.file = file;
    options.max_connections = 2;
    // The hook sees each connection as it is opened, so the copy is recorded whichever connection
    // makes it.
    options.after_connect = [statements](db::SqliteConnection& c) {
        sqlite3_trace_v2(
            c.raw(), SQLITE_TRACE_STMT,
            [](unsigned, void* seen, void*, void* sql) {
                // For this event SQLite passes the statement text with its parameters unexpanded,
                // which is why the target path shows up as "?" in the expected string.
                static_cast<std::vector<std::string>*>(seen)->emplace_back(static_cast<const char*>(sql));
                return 0;
            },
            statements.get());
        return db::prepare_common(c);
    };
    auto pool = std::move(*db::Pool::open(std::move(options)));
    const auto set = test::fake_set();
    ASSERT_TRUE(migrator::run(*pool, test::first(set, 2)));
    ScriptedPrompt prompt;
    ASSERT_TRUE(pmb::run(file, *pool, set, SchemaScope::Profile, prompt.prompt()));
    EXPECT_NE(std::find(statements->begin(), statements->end(), "VACUUM main INTO ?"), statements->end());
}

// The newest copy counts towards the three. With five older ones, 20250101 to 20250103 go and
// 20250104 and 20250105 stay beside the new one; with two older ones nothing is removed.
TEST(PreMigrationBackup, AtMostThreeCopiesRemainAndOtherDatabasesAreLeftAlone) {
    struct Case {
        int older;
        std::vector<std::string> kept_older;
    };
    const Case cases[] = {
        {5, {"data.db.pre-20250104000000.bak", "data.db.pre-20250105000000.bak"}},
        {2, {"data.db.pre-20250101000000.bak", "data.db.pre-20250102000000.bak"}},
    };
    for (const auto& c : cases) {
        test::TempDir tmp;
        for (int i = 1; i <= c.older; ++i) {
            // The loop number is the last digit of the day: 3 gives 20250103000000. Above 9 the
            // version would grow a digit, so older must stay below 10.
            std::ofstream(tmp.path() / ("data.db.pre-2025010" + std::to_string(i) + "000000.bak")) << "old";
        }
        // Same folder and same form of name but another database, so pruning data.db must not
        // count or remove it.
        std::ofstream(tmp.path() / "other.db.pre-20250101000000.bak") << "other";
        std::ofstream(tmp.path() / "data.db.pre-20260103000000.bak") << "new";
        pmb::prune_old_backups(tmp.path() / "data.db", tmp.path() / "data.db.pre-20260103000000.bak");
        // Built in sorted order, because it is compared with the sorted result of names_in: 2025
        // before 2026, and data.db before other.db.
        auto expected = c.kept_older;
        expected.push_back("data.db.pre-20260103000000.bak");
        expected.push_back("other.db.pre-20250101000000.bak");
        EXPECT_EQ(names_in(tmp.path()), expected);
    }
}

TEST(PreMigrationBackup, PartialCopiesOfOtherProcessesAreSweptOnceADayOld) {
    test::TempDir tmp;
    const fs::path backup = tmp.path() / "data.db.pre-1.bak";
    const fs::path mine = pmb::partial_path(backup);
    // The process id in the name keeps two processes that copy the same database from writing to
    // one partial file.
    EXPECT_EQ(mine.filename(), "data.db.pre-1.bak." + std::to_string(::getpid()) + ".partial");
    const auto now = fs::file_time_type::clock::now();
    const struct {
        const char* name;
        std::chrono::seconds age;
        bool stays;
    } files[] = {
        {"data.db.pre-1.bak.11.partial", std::chrono::seconds(86399), true},
        {"data.db.pre-1.bak.12.partial", std::chrono::seconds(86400), false},
        {"data.db.pre-1.bak.13.partial-journal", std::chrono::seconds(86400), false},
        {"data.db.pre-1.bak.14.partial-journal", std::chrono::seconds(100), true},
        {"data.db.pre-1.bak.15.partial", std::chrono::seconds(-3600), true},  // written "in the future"
        {"data.db.pre-2.bak.16.partial", std::chrono::seconds(90000), true},  // another backup
    };
    for (const auto& f : files) {
        std::ofstream(tmp.path() / f.name) << "x";
        // Set after the write, which would otherwise reset the time. An age of -3600 seconds gives
        // now + 3600, a time one hour ahead.
        fs::last_write_time(tmp.path() / f.name, now - f.age);
    }
    // Only seconds old, yet it has to go: the age limit protects the partials of other processes,
    // not the one passed as mine.
    std::ofstream(mine) << "mine";
    pmb::sweep_stale_partials(backup, mine);
    EXPECT_FALSE(fs::exists(mine));
    for (const auto& f : files) EXPECT_EQ(fs::exists(tmp.path() / f.name), f.stays) << f.name;
}

TEST(PreMigrationBackup, EachAnswerToAFailedCopyDoesWhatItSays) {
    {
        // Try again twice, then migrate without a copy.
        PendingDb d;
        d.block_backup();
        // The braces fill answers, the first member; reasons and on_ask start empty.
        ScriptedPrompt prompt{{BackupChoice::TryAgain, BackupChoice::TryAgain, BackupChoice::MigrateWithoutBackup}};
        ASSERT_TRUE(pmb::run(d.db, *d.pool, d.set, SchemaScope::App, prompt.prompt()));
        // Three attempts, each failing at the blocked path and each followed by one question. The
        // third answer ends the loop and lets the migration go ahead.
        ASSERT_EQ(prompt.reasons.size(), 3u);
        // rfind with position 0 can only match at the start, so this checks the prefix and leaves
        // the system's own error text open.
        for (const auto& r : prompt.reasons) EXPECT_EQ(r.rfind("the copy could not be put in place: ", 0), 0u) << r;
        for (const auto& name : names_in(d.tmp.path())) EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
    }
    {
        // Try again after the obstacle is gone: the copy is made.
        PendingDb d;
        d.block_backup();
        ScriptedPrompt prompt{{BackupChoice::TryAgain}};
        // Clears the path while the question is open, so the attempt after TryAgain succeeds. A
        // second question would find no answer and throw.
        prompt.on_ask = [&] { fs::remove_all(d.backup()); };
        ASSERT_TRUE(pmb::run(d.db, *d.pool, d.set, SchemaScope::App, prompt.prompt()));
        EXPECT_EQ(prompt.reasons.size(), 1u);
        EXPECT_TRUE(fs::is_regular_file(d.backup()));
    }
    {
        // Leave it: refused, database unchanged.
        PendingDb d;
        d.block_backup();
        // Compared again after the refusal, with times and checksums included, to show that no
        // migration was recorded.
        const auto before = test::bookkeeping(*d.pool);
        ScriptedPrompt prompt{{BackupChoice::DontMigrate}};
        const auto refused = pmb::run(d.db, *d.pool, d.set, SchemaScope::Profile, prompt.prompt());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().to_string(),
                  "This profile's library was not updated: no backup of it could be made first, so it was left as it "
                  "was");
        EXPECT_EQ(test::bookkeeping(*d.pool), before);
    }
    {
        // A database path without a file name cannot be copied.
        PendingDb d;
        ScriptedPrompt prompt{{BackupChoice::DontMigrate}};
        // Appending an empty path leaves a trailing separator, so filename() is empty. The pool is
        // still the real database with a pending migration, which is what gets run() as far as
        // naming a copy.
        ASSERT_FALSE(pmb::run(d.tmp.path() / "", *d.pool, d.set, SchemaScope::App, prompt.prompt()));
        ASSERT_EQ(prompt.reasons.size(), 1u);
        EXPECT_EQ(prompt.reasons[0], "the database path has no file name");
    }
}

TEST(PreMigrationBackup, ThePreflightHandOverSkipsTheSecondCopyOnlyForTheSameVersion) {
    // The entry passes from record_preflight to run() without an object in between, so it lives in
    // the process; the child keeps it away from other tests.
    test::in_child([](const fs::path&) {
        PendingDb d;
        ScriptedPrompt prompt;
        // Spelled with an extra "." on purpose: the entry must still be found under d.db.
        pmb::record_preflight(d.tmp.path() / "." / "data.db", kV3);
        ASSERT_TRUE(pmb::run(d.db, *d.pool, d.set, SchemaScope::Profile, prompt.prompt()));
        EXPECT_FALSE(fs::exists(d.backup()));  // the pre-flight handled this state
        EXPECT_FALSE(pmb::release_path(d.db, kV3));  // the entry was consumed

        // The entry names the second version while kV3 is the one pending, so it does not count
        // and run() makes its own copy.
        pmb::record_preflight(d.db, 20260102000000);  // another pending version by now
        ASSERT_TRUE(pmb::run(d.db, *d.pool, d.set, SchemaScope::Profile, prompt.prompt()));
        EXPECT_TRUE(fs::exists(d.backup()));
        EXPECT_TRUE(prompt.reasons.empty());
    });
}

// The obstacle stays in place throughout, so both runs fail to copy and the result depends on the
// prompt alone.
TEST(PreMigrationBackup, WithoutAnInstalledPromptTheDefaultRefusesThenUsesTheInstalledOne) {
    test::in_child([](const fs::path&) {
        PendingDb d;
        d.block_backup();
        const auto refused = pmb::run(d.db, *d.pool, d.set, SchemaScope::App, pmb::default_prompt);
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().as<AppError::PreMigrationBackupDeclined>(), nullptr);

        EXPECT_TRUE(backup_prompt::install_dialog_hook([](SchemaScope, const pmb::BackupFailure&) {
            return BackupChoice::MigrateWithoutBackup;
        }));
        // A second hook is turned down and the first stays. Had it taken over, its DontMigrate
        // would make the run below fail.
        EXPECT_FALSE(backup_prompt::install_dialog_hook(
            [](SchemaScope, const pmb::BackupFailure&) { return BackupChoice::DontMigrate; }));
        EXPECT_TRUE(pmb::run(d.db, *d.pool, d.set, SchemaScope::App, pmb::default_prompt));
    });
}

TEST(BackupPrompt, TheQuestionTextAndLabels) {
    const pmb::BackupFailure failure{"/data/app.db", "the copy could not be written: disk full"};
    EXPECT_EQ(backup_prompt::question_text(SchemaScope::App, failure, "quit and leave it untouched"),
              "Larkspin's application database has to be updated before this version of Larkspin can open it. "
              "Larkspin copies it first, so there is something to go back to if the update goes wrong, and that "
              "copy could not be made:\n\nthe copy could not be written: disk full\n\nYou can try again once there "
              "is more free space beside it, continue without a backup, or quit and leave it untouched.\n\n"
              "/data/app.db");
    EXPECT_EQ(backup_prompt::choice_from_label("Try again"), BackupChoice::TryAgain);
    EXPECT_EQ(backup_prompt::choice_from_label("Continue without a backup"), BackupChoice::MigrateWithoutBackup);
    // Labels are matched exactly, including case. Whatever is not one of the two known labels
    // counts as a refusal, so an odd answer cannot start a migration.
    for (const char* other : {"Quit", "Cancel", "", "try again"}) {
        EXPECT_EQ(backup_prompt::choice_from_label(other), BackupChoice::DontMigrate) << other;
    }
    EXPECT_EQ(pmb::choice_from_number(7), BackupChoice::DontMigrate);
}

// The launch asker runs the real program in question mode; the answer comes back
// through its exit code.
TEST(BackupPrompt, TheLaunchAskerGetsTheAnswerOfTheQuestionProcess) {
    // The program must have been built; without it each case would end as DontMigrate and the
    // first two would fail.
    const fs::path exe = test::build_dir() / "src" / "larkspin";
    const pmb::BackupFailure failure{"/data/app.db", "the copy could not be written: disk full"};
    const std::pair<const char*, BackupChoice> cases[] = {
        {"try_again", BackupChoice::TryAgain},
        {"migrate_without_backup", BackupChoice::MigrateWithoutBackup},
        {"dont_migrate", BackupChoice::DontMigrate},
        {"something else", BackupChoice::DontMigrate},
        {nullptr, BackupChoice::DontMigrate},  // unset: the database is left untouched
    };
    for (const auto& [answer, want] : cases) {
        // The question process inherits this variable and answers from it, so no dialog has to be
        // clicked.
        if (answer) ::setenv("LARKSPIN_BACKUP_ANSWER", answer, 1);
        else ::unsetenv("LARKSPIN_BACKUP_ANSWER");
        EXPECT_EQ(backup_prompt::ask_at_launch_with(exe, SchemaScope::App, failure), want)
            << (answer ? answer : "unset");
    }
    ::unsetenv("LARKSPIN_BACKUP_ANSWER");
    // A question that cannot even start is answered, and logged, like any other.
    auto& logs = test::LogCapture::instance();
    // The captured log is shared by the tests of this process, so the check below is for one more
    // line than before, not for a total.
    const std::size_t answered = logs.count("pre-migration backup: answer at launch");
    EXPECT_EQ(backup_prompt::ask_at_launch_with("/nonexistent/larkspin", SchemaScope::Profile, failure),
              BackupChoice::DontMigrate);
    const std::string text = logs.text();
    EXPECT_NE(text.find("pre-migration backup: could not start the question"), std::string::npos) << text;
    // Has to stop the test on failure: without a match, rfind gives npos and the substr below
    // would throw.
    ASSERT_EQ(logs.count("pre-migration backup: answer at launch"), answered + 1) << text;
    const std::string last = text.substr(text.rfind("pre-migration backup: answer at launch"));
    // Cut at the line end, so that text logged afterwards cannot satisfy the two checks below.
    const std::string line = last.substr(0, last.find('\n'));
    EXPECT_NE(line.find("Quit"), std::string::npos) << line;
    EXPECT_NE(line.find("Profile"), std::string::npos) << line;
}

// No value means the program was not started to ask a question. Otherwise the value is the exit
// code: 20 to try again, 21 to migrate without a backup, 22 to leave the database alone.
TEST(BackupPrompt, QuestionModeIsOnlyTheFirstArgument) {
    const std::vector<std::string> not_asked{"--safe-mode", "--ask-pre-migration-backup"};
    EXPECT_EQ(backup_prompt::run_question_mode(not_asked), std::nullopt);
    EXPECT_EQ(backup_prompt::run_question_mode(std::vector<std::string>{}), std::nullopt);
    ::setenv("LARKSPIN_BACKUP_ANSWER", "migrate_without_backup", 1);
    const std::vector<std::string> asked{"--ask-pre-migration-backup", "profile", "reason \xff", "/x/data.db"};
    EXPECT_EQ(backup_prompt::run_question_mode(asked), 21);
    ::unsetenv("LARKSPIN_BACKUP_ANSWER");
    EXPECT_EQ(backup_prompt::run_question_mode(asked), 22);
}

// The reason arrives as raw argument bytes: each sequence that is not UTF-8 (a
// cut-short character as much as a stray byte) shows as one replacement
// character; a scope word other than exactly "app" speaks of the profile.
TEST(BackupPrompt, QuestionModeShowsEachBrokenSequenceOfTheReasonAsOneReplacement) {
    auto& logs = test::LogCapture::instance();
    ::setenv("LARKSPIN_BACKUP_ANSWER", "try_again", 1);
    // E2 82 is the start of a three-byte character whose last byte is missing. The space after
    // each escape matters: a hex escape takes in as many hex digits as follow, so "\xFFend" would
    // swallow the "e".
    const std::vector<std::string> asked{"--ask-pre-migration-backup", "App", "cut \xE2\x82 short, stray \xFF end",
                                         "/x/data.db"};
    EXPECT_EQ(backup_prompt::run_question_mode(asked), 20);
    ::unsetenv("LARKSPIN_BACKUP_ANSWER");
    const std::string text = logs.text();
    // The last box in the shared log is the one this call produced; earlier tests may have logged
    // theirs.
    const auto box = text.rfind("message box");
    ASSERT_NE(box, std::string::npos) << text;
    const std::string shown = text.substr(box);
    EXPECT_NE(shown.find("cut \xEF\xBF\xBD short, stray \xEF\xBF\xBD end"), std::string::npos) << shown;
    EXPECT_NE(shown.find("This profile's library has to be updated"), std::string::npos) << shown;
}

}  // namespace
}  // namespace larkspin
