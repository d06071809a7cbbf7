#include "app/storage/measure.hpp"

#include <limits>
#include <system_error>
#include <vector>

#include "app/storage/root.hpp"

namespace larkspin::storage {

namespace {

namespace fs = std::filesystem;

// Calls on_file for every file below `folder`. The stack lives on the heap so a
// deep tree cannot exhaust the thread's stack.
template <typename OnFile>
void walk_files(const fs::path& folder, OnFile on_file) {
    std::vector<fs::path> stack{folder};
    while (!stack.empty()) {
        const fs::path current = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        fs::directory_iterator it(current, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            std::error_code entry_ec;
            const fs::file_status status = it->symlink_status(entry_ec);
            if (entry_ec || fs::is_symlink(status)) continue;
            if (fs::is_directory(status)) {
                stack.push_back(it->path());
            } else {
                on_file(*it);
            }
        }
    }
}

}  // namespace

std::uint64_t count_files(const fs::path& folder) {
    std::uint64_t count = 0;
    walk_files(folder, [&](const fs::directory_entry&) { ++count; });
    return count;
}

std::uint64_t folder_size(const fs::path& folder) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t total = 0;
    walk_files(folder, [&](const fs::directory_entry& entry) {
        std::error_code ec;
        const std::uintmax_t size = entry.file_size(ec);
        if (ec) return;  // unreadable entries add nothing
        total = size > kMax - total ? kMax : total + static_cast<std::uint64_t>(size);
    });
    return total;
}

bool has_cache_marker(const fs::path& folder) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(folder / root::kMarkerName, ec));
}

}  // namespace larkspin::storage
