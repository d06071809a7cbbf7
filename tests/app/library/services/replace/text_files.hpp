#pragma once
// Small text files for the replacement's file-step tests.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace larkspin::library::replace {

inline void write_text(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace larkspin::library::replace
