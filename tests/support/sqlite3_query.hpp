#pragma once
// What the sqlite3 program answers to one query on a database file: the
// independent reading of what the code under test committed.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/tool_output.hpp"

namespace larkspin::test {

// Rows joined by "\n" and columns by "|", NULL as "NULL", without the final line
// break. The query travels in a file under `scratch` (the tool's arguments
// cannot hold quotes).
inline std::string sqlite3_query(const std::filesystem::path& database, const std::filesystem::path& scratch,
                                 std::string_view query) {
    const auto file = scratch / "sqlite3_query.sql";
    {
        std::ofstream out(file, std::ios::trunc);
        out << ".nullvalue NULL\n" << query << ";\n";
    }
    std::string out = tool_output({"sqlite3", "-batch", "-init", file.string(), database.string(), ".quit"});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace larkspin::test
