#pragma once
// A profile with the link and conversion commands in a real command table,
// local tracks whose files are sox-made sounds copied into the test's folder,
// and mirrored server tracks written straight into the mirror tables with the
// digest that b3sum gives for the same bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/commands/remote/remote_commands.hpp"
#include "app/remote/changes/change_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/tool_output.hpp"

namespace larkspin::test {

class LinkTest : public ChangeQueueTest {
protected:
    void SetUp() override {
        ChangeQueueTest::SetUp();
        commands::register_remote_link_commands(harness.table);
        commands::register_remote_conversion_commands(harness.table);
        std::vector<std::vector<std::string>> recipe;
        for (const auto& [name, freq] : kSounds)
            recipe.push_back({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", name, "synth", "0.4", "sine", freq});
        auto made = cached_fixture("reconcile-sounds", recipe_text(recipe), [&](const std::filesystem::path& dir) {
            for (const auto& command : recipe) {
                std::string line;
                for (const auto& arg : command) line += arg + " ";
                if (!run_shell_in(dir, line)) return false;
            }
            return true;
        });
        ASSERT_TRUE(made) << made.error();
        sounds = *made;
        std::filesystem::create_directories(tmp.path() / "music");
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Music', 0, 0)");
    }

    // A copy of the sound `name` ("a.wav", "b.wav", "c.wav": same size, other
    // bytes) at music/<as>.
    std::filesystem::path copy_sound(const std::string& name, const std::string& as) {
        const auto path = tmp.path() / "music" / as;
        std::filesystem::copy_file(sounds / name, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    // A local track row for the file as it is now; answers its id.
    std::int64_t add_track(const std::filesystem::path& path, const std::string& title, bool available = true) {
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
        put("INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, duration_ms, "
            "added_at, is_available) VALUES (1, ?, 'h', ?, 1000, ?, 400, 1, ?)",
            path.string(), size, title, std::int64_t{available ? 1 : 0});
        return std::stoll(sql("SELECT max(id) FROM track"));
    }

    void add_remote(const std::string& id, const std::string& title, std::int64_t size, const std::string& digest) {
        put("INSERT INTO remote_track (remote_id, title, size, full_hash, cached_at, in_catalogue) "
            "VALUES (?, ?, ?, ?, 0, 1)",
            id, title, size, digest);
    }

    // A confirmed link proven by `digest`, as a scan leaves it.
    void add_link(std::int64_t local, const std::string& remote, const std::string& digest) {
        put("INSERT INTO remote_track_link (local_track_id, remote_track_id, method, verified_full_hash, status, "
            "confirmed_at, verified_at) VALUES (?, ?, 'exact_full_hash', ?, 'confirmed', 5, 5)",
            local, remote, digest);
    }

    // The digest b3sum reports for the file.
    static std::string b3(const std::filesystem::path& path) {
        return tool_output({"b3sum", "--no-names", path.string()}).substr(0, 64);
    }
    static std::int64_t size_of(const std::filesystem::path& path) {
        return static_cast<std::int64_t>(std::filesystem::file_size(path));
    }
    // Other bytes of the same length, so the track row still matches the file.
    static void overwrite_same_size(const std::filesystem::path& path, const std::filesystem::path& from) {
        ASSERT_EQ(std::filesystem::file_size(path), std::filesystem::file_size(from));
        std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
    }

    static std::string text(const std::string& message) { return "\"" + message + "\""; }

    static constexpr std::pair<const char*, const char*> kSounds[] = {
        {"a.wav", "440"}, {"b.wav", "550"}, {"c.wav", "660"}, {"d.wav", "770"}};
    std::filesystem::path sounds;
};

}  // namespace larkspin::test
