// The profile commands through the running program's bridge, as the interface
// calls them.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "support/audio_fixture.hpp"
#include "support/png_fixture.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"

namespace larkspin {
namespace {

using test::call;

// Whether process `pid` has mapped a shared library whose path holds `name`.
bool maps_library(pid_t pid, std::string_view name) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find(name) != std::string::npos;
}

TEST(ProfileProcess, ProfilesThroughTheBridge) {
    test::TempDir dir;
    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty());

    // The first run made a default profile and made it active.
    const auto listed = call(dir.path(), "list_profiles", "{}");
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find(R"("name":"Default")"), std::string::npos) << listed.out;

    const auto created = call(dir.path(), "create_profile", R"({"input":{"name":" Second "}})");
    ASSERT_EQ(created.status, 0) << created.out;
    EXPECT_NE(created.out.find(R"("id":2,"user_id":0,"name":"Second","color_id":"emerald")"), std::string::npos);
    EXPECT_EQ(call(dir.path(), "rename_profile", R"({"profileId":2,"name":"Two"})").status, 0);

    EXPECT_EQ(call(dir.path(), "set_profile_setting", R"({"key":"ui.x","value":"1","valueType":"int"})").out, "null");
    EXPECT_EQ(call(dir.path(), "get_profile_setting", R"({"key":"ui.x","expectedProfileId":1})").out, R"("1")");

    // The image library is opened by the first picture, not by the start.
    EXPECT_FALSE(maps_library(program.pid(), "libvips"));
    const auto picture = dir.path() / "p.png";
    std::ofstream(picture, std::ios::binary) << test::solid_png(10, 20, {1, 2, 3, 255});
    const auto set = call(dir.path(), "set_profile_avatar", R"({"profileId":2,"filePath":")" + picture.string() + "\"}");
    EXPECT_EQ(set.status, 0) << set.out;
    EXPECT_NE(set.out.find("avatar.png\"}"), std::string::npos) << set.out;
    EXPECT_TRUE(maps_library(program.pid(), "libvips"));

    const auto refused = call(dir.path(), "delete_profile", R"({"profileId":1})");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, R"("cannot delete the active profile; switch to another profile first")");
    EXPECT_EQ(call(dir.path(), "delete_profile", R"({"profileId":2})").out, "null");
    EXPECT_EQ(call(dir.path(), "list_profiles", "{}").out.find("Two"), std::string::npos);

    EXPECT_EQ(program.stop(SIGTERM), 0);
}

// The largest regular file below `folder`, in bytes.
std::uintmax_t largest_file(const std::filesystem::path& folder) {
    std::uintmax_t largest = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) largest = std::max(largest, entry.file_size());
    }
    return largest;
}

// A profile archive made by python's zipfile: a manifest, then `body` with `z`
// the open archive; `declare(name, size)` afterwards rewrites the size an
// entry's headers state.
std::filesystem::path hostile_archive(const std::filesystem::path& dir, const std::string& name,
                                      const std::string& body, const std::string& declare = "") {
    const auto archive = dir / name;
    const std::string script =
        "import struct, sys, zipfile\n"
        "archive = sys.argv[1]\n"
        "z = zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED)\n"
        "z.writestr('manifest.json', '{\"archive_version\": 1, \"app_version\": \"2.4.0\", \"profile_name\": \"Bomb\", "
        "\"source_profile_id\": 1, \"exported_at\": \"2025-01-01T00:00:00+00:00\"}')\n" +
        body +
        "\nz.close()\n"
        "data = bytearray(open(archive, 'rb').read())\n"
        "def declare(name, size):\n"
        "    name = name.encode()\n"
        "    at = data.find(name)\n"
        "    struct.pack_into('<I', data, at - 30 + 22, size)\n"
        "    struct.pack_into('<I', data, data.find(name, at + 1) - 46 + 24, size)\n" +
        declare +
        "\nopen(archive, 'wb').write(bytes(data))\nprint('made')\n";
    std::ofstream(dir / (name + ".py")) << script;
    EXPECT_EQ(test::tool_output({"python3", (dir / (name + ".py")).string(), archive.string()}), "made\n");
    return archive;
}

TEST(ProfileProcess, ArchiveBombsAreRefusedBeforeTheyAreUnpacked) {
    test::TempDir dir;
    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty());
    // 300 MiB of artwork in a few hundred kilobytes, its size stated honestly.
    const auto artwork = hostile_archive(dir.path(), "artwork.zip",
                                         "with z.open('artwork/big.jpg', 'w') as f:\n"
                                         "    block = bytes(1 << 20)\n"
                                         "    for _ in range(300): f.write(block)");
    // The same into the shared metadata-artwork folder, which a failed import's
    // roll-back does not clear.
    const auto shared = hostile_archive(dir.path(), "shared.zip",
                                        "with z.open('metadata_artwork/big.jpg', 'w') as f:\n"
                                        "    block = bytes(1 << 20)\n"
                                        "    for _ in range(300): f.write(block)");
    // A "data.db" stated as 4 GiB whose first block is no database.
    const auto database = hostile_archive(dir.path(), "database.zip", "z.writestr('data.db', bytes(1 << 20))",
                                          "declare('data.db', 0xFFFFFFF0)");

    const auto imported = call(dir.path(), "import_profile", R"({"sourcePath":")" + artwork.string() + "\"}");
    EXPECT_EQ(imported.status, 1);
    EXPECT_EQ(imported.out, R"("archive: entry artwork/big.jpg declares 314572800 bytes, more than the 268435456 it may hold")");
    const auto imported_shared = call(dir.path(), "import_profile", R"({"sourcePath":")" + shared.string() + "\"}");
    EXPECT_EQ(imported_shared.out,
              R"("archive: entry metadata_artwork/big.jpg declares 314572800 bytes, more than the 268435456 it may hold")");
    const auto previewed = call(dir.path(), "preview_profile_archive", R"({"sourcePath":")" + database.string() + "\"}");
    EXPECT_EQ(previewed.status, 1);
    EXPECT_EQ(previewed.out, R"("archive: unreadable: data.db: file is not a database")");
    const auto imported_db = call(dir.path(), "import_profile", R"({"sourcePath":")" + database.string() + "\"}");
    EXPECT_EQ(imported_db.out, R"("database error: file is not a database")");

    // Only the default profile, and nothing of the bombs anywhere in the data.
    const auto listed = call(dir.path(), "list_profiles", "{}");
    EXPECT_EQ(listed.out.find("Bomb"), std::string::npos) << listed.out;
    EXPECT_LT(largest_file(dir.path() / "data"), 16U << 20);
    EXPECT_EQ(program.stop(SIGTERM), 0);
}


// The ids of the profile rows of `app_db` whose name starts with `name`.
std::vector<std::string> ids_named(const std::filesystem::path& app_db, const std::string& name) {
    std::vector<std::string> ids;
    std::string rows = test::sqlite_answer(app_db, "SELECT id FROM profile WHERE name LIKE '" + name + "%' ORDER BY id");
    for (std::size_t at = 0; !rows.empty() && at != std::string::npos;) {
        const std::size_t end = rows.find('\n', at);
        ids.push_back(rows.substr(at, end == std::string::npos ? end : end - at));
        at = end == std::string::npos ? end : end + 1;
    }
    return ids;
}

// The program killed at a range of moments while it imports an archive of about
// a megabyte, then started again: each import is listed with its database, every
// track in it and all its artwork, or is not there at all, and every profile
// folder left has its row.
TEST(ProfileProcess, AnImportKilledAtAnyMomentIsWholeOrAbsentAfterTheNextStart) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    const fs::path root = dir.path();
    std::optional<test::Program> program(std::in_place, root);
    ASSERT_FALSE(program->wait_for_address().empty());
    const fs::path db = test::wait_for_profile_db(root);
    ASSERT_FALSE(db.empty());
    const fs::path profiles = db.parent_path().parent_path();
    const fs::path app_db = profiles.parent_path() / "app.db";

    const fs::path music = root / "music";
    fs::create_directories(music);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                    "sine=frequency=" + std::to_string(300 + 50 * i) + ":duration=1", "-metadata",
                                    "title=Tone " + std::to_string(i), (music / ("t" + std::to_string(i) + ".flac")).string()}));
    ASSERT_EQ(test::scan_new_library(root, db, music).status, 0);
    const std::string tracks = test::sqlite_answer(db, "SELECT count(*) FROM track");
    ASSERT_EQ(tracks, "8");
    // A megabyte that does not deflate, so the unpacking takes its time.
    fs::create_directories(db.parent_path() / "artwork" / "ab");
    {
        std::ofstream noise(db.parent_path() / "artwork" / "ab" / "noise.jpg", std::ios::binary);
        std::mt19937 bits(7);
        for (int i = 0; i < (1 << 20); ++i) noise.put(static_cast<char>(bits()));
    }
    const fs::path archive = root / "whole.larkspin";
    ASSERT_EQ(call(root, "export_profile", R"({"profileId":1,"targetPath":")" + archive.string() + "\"}").status, 0);
    ASSERT_GT(fs::file_size(archive), 1U << 20);

    test::Launch importing;
    importing.argv = {test::larkspin_binary().string(), "call", "import_profile",
                      R"({"sourcePath":")" + archive.string() + R"(","name":"Imported"})"};
    importing.env = test::program_env(root);
    importing.out = root / "import.out.txt";
    importing.err = root / "import.err.txt";
    // One import undisturbed, for how long the call takes on this machine; the
    // kills are spread from its start to a little past its end, closer together
    // early on, where the row is made and the archive unpacked.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(test::run(importing).status, 0) << test::read_text(importing.out);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    constexpr int kKills = 16;
    int whole = 0;
    int absent = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const auto delay = took * 5 * kill * kill / (4 * (kKills - 1) * (kKills - 1));
        SCOPED_TRACE("killed " + std::to_string(delay.count()) + " µs into the import");
        const std::size_t before = ids_named(app_db, "Imported").size();
        {
            test::Program call_under_way(importing);
            std::this_thread::sleep_for(delay);
            ASSERT_EQ(program->stop(SIGKILL), 128 + SIGKILL);
        }
        program.reset();
        program.emplace(root);
        ASSERT_TRUE(test::wait_for_active_profile(*program, root, 1)) << program->report();

        const auto ids = ids_named(app_db, "Imported");
        ASSERT_LE(ids.size(), before + 1);
        (ids.size() > before ? whole : absent) += 1;
        const auto listed = call(root, "list_profiles", "{}");
        ASSERT_EQ(listed.status, 0) << listed.out;
        std::set<std::string> rows;
        for (const auto& id : ids) {
            SCOPED_TRACE("profile " + id);
            ASSERT_TRUE(fs::is_regular_file(profiles / id / "data.db"));
            EXPECT_EQ(test::sqlite_answer(profiles / id / "data.db", "SELECT count(*) FROM track"), tracks);
            // The archive's copy keeps no log; the checks open it as a profile
            // database, which writes with one.
            EXPECT_EQ(test::sqlite_answer(profiles / id / "data.db", "PRAGMA journal_mode"), "wal");
            const fs::path artwork = profiles / id / "artwork" / "ab" / "noise.jpg";
            EXPECT_TRUE(fs::is_regular_file(artwork) && fs::file_size(artwork) == (1U << 20));
            EXPECT_NE(listed.out.find("\"id\":" + id + ","), std::string::npos) << listed.out;
        }
        const std::string all_rows = test::sqlite_answer(app_db, "SELECT group_concat(id, ' ') FROM profile");
        for (const auto& entry : fs::directory_iterator(profiles)) {
            const std::string folder = entry.path().filename().string();
            EXPECT_NE((" " + all_rows + " ").find(" " + folder + " "), std::string::npos) << folder << " has no row";
        }
        EXPECT_EQ(test::sqlite_answer(app_db, "SELECT count(*) FROM app_setting WHERE key = 'profiles.unfinished_imports'"),
                  "0")
            << test::sqlite_answer(app_db, "SELECT value FROM app_setting WHERE key = 'profiles.unfinished_imports'")
            << "\n" << test::program_logs(root);
    }
    const std::string logs = test::program_logs(root);
    std::size_t cleared = 0;
    for (std::size_t at = logs.find("removed an unfinished profile import"); at != std::string::npos;
         at = logs.find("removed an unfinished profile import", at + 1))
        ++cleared;
    std::cout << "an import took " << took.count() << " µs; kills that left it whole: " << whole
              << ", absent: " << absent << " (" << cleared << " of them cleared at the next start)\n";
    EXPECT_EQ(program->stop(SIGTERM), 0);
}

}  // namespace
}  // namespace larkspin
