#include "app/storage/measure.hpp"

#include <limits>
#include <system_error>
#include <vector>

#include "app/storage/root.hpp"

namespace larkspin::storage {

namespace {

namespace fs = std::filesystem;

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) noexcept {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    return b > kMax - a ? kMax : a + b;
}

// A vanished folder or entry is no gap in the measurement; anything else is.
void note_error(FolderSize& size, const std::error_code& ec) {
    if (ec && ec != std::errc::no_such_file_or_directory) size.complete = false;
}

}  // namespace

FolderSize folder_size(const fs::path& root, bool recursive, const std::function<bool(const fs::path&)>& accept) {
    FolderSize size;
    // The stack lives on the heap so a deep tree cannot exhaust the thread's stack.
    std::vector<fs::path> stack{root};
    while (!stack.empty()) {
        const fs::path current = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        fs::directory_iterator it(current, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            std::error_code entry_ec;
            const fs::file_status status = it->symlink_status(entry_ec);
            if (entry_ec) {
                note_error(size, entry_ec);
                continue;
            }
            if (fs::is_symlink(status)) continue;
            if (fs::is_directory(status)) {
                if (recursive) stack.push_back(it->path());
                continue;
            }
            if (accept && !accept(it->path())) continue;
            const std::uintmax_t bytes = it->file_size(entry_ec);
            if (entry_ec) {
                note_error(size, entry_ec);
                continue;
            }
            size.bytes = saturating_sum(size.bytes, static_cast<std::uint64_t>(bytes));
            ++size.files;
        }
        note_error(size, ec);
    }
    return size;
}

void add_folder_size(FolderSize& total, const FolderSize& more) noexcept {
    total.bytes = saturating_sum(total.bytes, more.bytes);
    total.files += more.files;
    total.complete = total.complete && more.complete;
}

bool has_cache_marker(const fs::path& folder) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(folder / root::kMarkerName, ec));
}

}  // namespace larkspin::storage
