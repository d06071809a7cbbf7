// The start-up pre-flight as a user meets it: the real program started with
// private XDG folders over databases it must refuse or cannot back up.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/db/app_db_open.hpp"
#include "app/db/migrator.hpp"
#include "app/db/profile_db_open.hpp"
#include "app/base/paths.hpp"
#include "app/startup/fatal.hpp"
#include "core/db/profile_connection.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_display.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Outcome {
    std::optional<int> exit_code;  // none while still running (then it printed its address and was stopped)
    std::string out;
    std::string err;
};

// Runs the program until it exits or prints its interface address (then stops
// it with SIGTERM); at most 60 s. `answer` is the backup question's answer;
// `extra` adds to the environment; `meanwhile` runs once the program started
// (a person at its dialog).
Outcome run_program(const fs::path& root, std::optional<std::string> answer, std::vector<std::string> extra = {},
                    const std::function<void()>& meanwhile = {}) {
    if (answer) extra.push_back("LARKSPIN_BACKUP_ANSWER=" + *answer);
    test::Program program(test::program_launch(root, test::program_env(root, extra, {"LARKSPIN_BACKUP_ANSWER=", "DISPLAY=", "WAYLAND_DISPLAY="})));
    if (meanwhile) meanwhile();
    Outcome outcome;
    if (!program.wait_for_address(60s).empty()) {
        // The address is printed once set-up, the main loop's first job, has
        // run, and a call is answered after it too, so the opens it makes (and
        // the migrations they run) are done before the stop, however slow the build.
        (void)test::call(root, "get_profile_setting", R"({"key":"player.volume"})");
        program.stop(SIGTERM);
    } else if (program.exit_status()) outcome.exit_code = program.exit_status();
    else ADD_FAILURE() << "the program neither exited nor started";
    outcome.out = test::read_text(program.launch().out);
    outcome.err = test::read_text(program.launch().err);
    return outcome;
}

std::shared_ptr<db::Pool> plain_pool(const fs::path& file) {
    db::PoolOptions options;
    options.file = file;
    options.after_connect = [](db::SqliteConnection& c) { return db::prepare_common(c); };
    return std::move(*db::Pool::open(std::move(options)));
}

void exec(db::Pool& pool, const std::string& sql) {
    ASSERT_TRUE(pool.with_connection([&](db::SqliteConnection& c) { return c.exec(sql); }));
}

std::int64_t recorded(const fs::path& db) {
    auto pool = plain_pool(db);
    auto n = pool->with_connection([](db::SqliteConnection& c) -> tl::expected<std::int64_t, DatabaseError> {
        auto stmt = std::move(*c.prepare("SELECT COUNT(*) FROM _sqlx_migrations WHERE success = 1"));
        (void)stmt.step();
        return stmt.column_int64(0);
    });
    pool->close();
    return *n;
}

AppPaths layout(const fs::path& root) { return AppPaths::create(root / "data" / "app.larkspin" / "larkspin"); }

// app.db with profile 1 and its data.db, both fully migrated.
AppPaths installed(const fs::path& root) {
    const auto paths = layout(root);
    fs::create_directories(paths.data_root());
    auto app = std::move(*app_db::open(paths.app_db_path()));
    exec(*app, "INSERT INTO profile (id, name, data_dir, created_at, last_used_at) VALUES (1, 'a', 'profiles/1', 0, 0)");
    {
        auto profile = std::move(*profile_db::open(paths.profile_db_path(1), paths.app_db_path()));
        profile.close();
    }
    app->close();
    return paths;
}

TEST(PreflightProcess, ADatabaseFromANewerBuildStopsTheProgramWithItsExplanation) {
    test::TempDir dir;
    const auto paths = installed(dir.path());
    {
        auto app = plain_pool(paths.app_db_path());
        exec(*app, "INSERT INTO _sqlx_migrations (version, description, installed_on, success, checksum, "
                   "execution_time) VALUES (20991231000000, 'future', '2099-12-31 00:00:00', 1, x'00', 1)");
        app->close();
    }
    // On a display, where the launch arms its render-mode marker.
    test::VirtualDisplay display;
    ASSERT_TRUE(display.ready()) << display.failure();
    // The explanation is a dialog there; its OK ends the launch.
    const auto outcome = run_program(dir.path(), std::nullopt, {"DISPLAY=" + display.name()}, [&] {
        const auto window = display.wait_for_window("Larkspin can't open this library", 30s);
        ASSERT_FALSE(window.empty());
        EXPECT_TRUE(display.press_in(window, "Return"));
    });
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.out.find("http://"), std::string::npos);
    EXPECT_NE(outcome.err.find("Larkspin can't open this library"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("Larkspin's application database was written by a newer version of Larkspin.\n\n"),
              std::string::npos);
    EXPECT_NE(outcome.err.find("Install Larkspin again from the version you were using before.\n\nDatabase schema "
                               "20991231000000, applied on 2099-12-31 00:00:00."),
              std::string::npos)
        << outcome.err;
    // The refused start disarmed its render-mode marker: the next launch must not
    // take it for one that never painted.
    std::ifstream state(paths.data_root() / "renderer.json");
    const std::string text{std::istreambuf_iterator<char>(state), {}};
    EXPECT_EQ(text.find("armed"), std::string::npos) << text;
}

TEST(PreflightProcess, AProfileMigratedByAnotherBuildStopsTheProgram) {
    test::TempDir dir;
    const auto paths = installed(dir.path());
    const auto version = migrations::profile_migrations().front().version;
    {
        auto profile = plain_pool(paths.profile_db_path(1));
        exec(*profile, "UPDATE _sqlx_migrations SET checksum = x'0102' WHERE version = " + std::to_string(version));
        profile->close();
    }
    const auto outcome = run_program(dir.path(), std::nullopt);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_NE(outcome.err.find("This profile's library was set up by a different build of Larkspin"),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("or start Larkspin with a different profile.\n\nDatabase update " +
                               std::to_string(version) + "."),
              std::string::npos);
}

// app.db one migration behind, with its backup blocked by a folder of that name.
AppPaths one_behind_without_backup(const fs::path& root) {
    const auto paths = layout(root);
    fs::create_directories(paths.data_root());
    const auto& set = migrations::app_migrations();
    auto pool = plain_pool(paths.app_db_path());
    EXPECT_TRUE(migrator::run(*pool, migrations::MigrationSet(set.begin(), set.end() - 1)));
    pool->close();
    const fs::path backup = paths.app_db_path().string() + ".pre-" + std::to_string(set.back().version) + ".bak";
    fs::create_directories(backup / "x");
    std::ofstream(backup / "x" / "f") << "x";
    return paths;
}

TEST(PreflightProcess, TheBackupQuestionIsAskedAndEachAnswerIsFollowed) {
    const auto total = static_cast<std::int64_t>(migrations::app_migrations().size());
    {
        test::TempDir dir;
        const auto paths = one_behind_without_backup(dir.path());
        const auto outcome = run_program(dir.path(), "dont_migrate");
        EXPECT_EQ(outcome.exit_code, 0);
        EXPECT_NE(outcome.err.find("Larkspin could not back up your library"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("the copy could not be put in place: "), std::string::npos);
        EXPECT_EQ(outcome.out.find("http://"), std::string::npos);
        EXPECT_EQ(recorded(paths.app_db_path()), total - 1);
    }
    {
        test::TempDir dir;
        const auto paths = one_behind_without_backup(dir.path());
        // Nobody to ask (no display, no terminal, no answer): left untouched, and
        // the launch says so in the log and in its exit status.
        const auto outcome = run_program(dir.path(), std::nullopt);
        EXPECT_EQ(outcome.exit_code, startup::fatal::kUnansweredBackupStatus);
        EXPECT_EQ(recorded(paths.app_db_path()), total - 1);
        const auto logs = test::program_logs(dir.path());
        const auto question = test::line_with(logs, "pre-migration backup: nobody can be asked; taking the default");
        EXPECT_NE(question.find(" error "), std::string::npos) << logs;
        EXPECT_NE(question.find("Larkspin could not back up your library"), std::string::npos) << question;
        EXPECT_NE(question.find("Quit"), std::string::npos) << question;
        EXPECT_NE(test::line_with(logs, "nobody could be asked whether to go on").find(" error "), std::string::npos)
            << logs;
    }
    {
        // On a desktop the question is a dialog; its second button migrates.
        test::TempDir dir;
        const auto paths = one_behind_without_backup(dir.path());
        test::VirtualDisplay display;
        ASSERT_TRUE(display.ready()) << display.failure();
        const auto outcome = run_program(dir.path(), std::nullopt, {"DISPLAY=" + display.name()}, [&] {
            const auto window = display.wait_for_window("Larkspin could not back up your library", 30s);
            ASSERT_FALSE(window.empty());
            EXPECT_TRUE(display.press_in(window, "Tab Return"));
        });
        EXPECT_EQ(outcome.exit_code, std::nullopt) << outcome.err;  // it started
        EXPECT_EQ(recorded(paths.app_db_path()), total);
    }
    {
        test::TempDir dir;
        const auto paths = one_behind_without_backup(dir.path());
        const auto outcome = run_program(dir.path(), "migrate_without_backup");
        EXPECT_EQ(outcome.exit_code, std::nullopt) << outcome.err;  // it started
        // Asked once, at launch; the open during set-up did not ask again.
        std::size_t asked = 0;
        for (auto at = outcome.err.find("Larkspin could not back up your library"); at != std::string::npos;
             at = outcome.err.find("Larkspin could not back up your library", at + 1)) {
            ++asked;
        }
        EXPECT_EQ(asked, 1u);
        EXPECT_EQ(recorded(paths.app_db_path()), total);
    }
}

TEST(FatalStartup, DialogTexts) {
    using startup::fatal::dialog_for;
    const auto newer = dialog_for(AppError(AppError::SchemaFromTheFuture{SchemaScope::Profile, 20261124120000, std::nullopt}));
    EXPECT_EQ(newer.title, "Larkspin can't open this library");
    EXPECT_EQ(newer.body,
              "This profile's library was written by a newer version of Larkspin.\n\nOpening it with this older build "
              "could corrupt it, so Larkspin stopped before touching anything.\n\nInstall Larkspin again from the "
              "version you were using before, or start Larkspin with a different profile.\n\nDatabase schema "
              "20261124120000.");
    const auto mismatch = dialog_for(AppError(AppError::SchemaWrittenElsewhere{SchemaScope::App, 20260411120000}));
    EXPECT_EQ(mismatch.title, "Larkspin can't open this library");
    EXPECT_EQ(mismatch.body,
              "Larkspin's application database was set up by a different build of Larkspin, and one of the database "
              "updates it applied does not match the one this build ships.\n\nRunning it anyway could corrupt the "
              "library, so Larkspin stopped before touching anything.\n\nInstall Larkspin again from the version you "
              "were using before.\n\nDatabase update 20260411120000.");
    const auto other = dialog_for(AppError(IoError{"io trouble", {}}));
    EXPECT_EQ(other.title, "Larkspin can't start");
    EXPECT_EQ(other.body, "io error: io trouble");
}

}  // namespace
}  // namespace larkspin
