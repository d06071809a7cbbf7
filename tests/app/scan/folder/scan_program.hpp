#pragma once
// The start of a scan test through the real program: the program serving
// commands with its profile open, and one library folder to scan.
#include <chrono>
#include <filesystem>
#include <string>

#include "support/program.hpp"
#include "support/wait.hpp"

namespace larkspin::test {

// Waits for the program under `root` to answer commands, then adds `music` as
// folder 1 of a new library 1. Answers the profile database; empty when the
// program did not get there within 30 s.
inline std::filesystem::path open_library_folder(const std::filesystem::path& root, const std::filesystem::path& music) {
    using namespace std::chrono_literals;
    std::filesystem::path db;
    if (!wait_until([&] { return !(db = find_file_named(root / "data", "data.db")).empty(); }, 30s)) return {};
    if (!wait_until([&] { return call(root, "get_profile_setting", R"({"key":"player.volume"})").status == 0; }, 30s))
        return {};
    sqlite_answer(db, "INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
                      "INSERT INTO library_folder (library_id, path) VALUES (1, '" + music.string() + "');");
    return db;
}

}  // namespace larkspin::test
