/*
 * Creates a uniquely named folder for each object and removes it with its contents. The destructor
 * and the callback held in at_exit_ share remove_folder, which restores access rights and tries
 * again when the first removal fails. Two helpers stand apart from the class: one picks a base
 * path short enough for sockets, the other lists a folder.
 */
#include "support/temp_dir.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace larkspin::test {
namespace {

// A test that took the rights off a folder inside (to see a refusal) leaves
// entries that only come away once the folder may be written again.
void remove_folder(const std::filesystem::path& path) {
    std::error_code ec;
    // On an error remove_all answers the largest uintmax_t; for a path already gone it answers 0,
    // so a second removal ends here.
    if (std::filesystem::remove_all(path, ec) != static_cast<std::uintmax_t>(-1) || !std::filesystem::exists(path))
        return;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    // The walk enters a folder only on increment, after the body has restored its rights.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code entry_ec;
        // is_directory follows links, so without the symlink test a link could change rights
        // outside this folder.
        if (it->is_directory(entry_ec) && !it->is_symlink(entry_ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, entry_ec);
    }
    std::filesystem::remove_all(path, ec);
}

}  // namespace

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base) {
    std::string pattern = (base / "larkspin-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    at_exit_.emplace([path = path_] { remove_folder(path); });
}

TempDir::~TempDir() {
    at_exit_.reset();
    remove_folder(path_);
}

std::filesystem::path short_plain_base() {
    constexpr std::size_t kLongest = 60;
    auto base = std::filesystem::temp_directory_path();
    const std::string text = base.string();
    // A base of 60 bytes leaves 47 of a socket path's 107; one of 61 gives /tmp.
    return text.find(' ') == std::string::npos && text.size() <= kLongest ? base : std::filesystem::path("/tmp");
}

std::vector<std::string> entry_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace larkspin::test
