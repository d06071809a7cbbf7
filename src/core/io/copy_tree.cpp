/*
 * Walks the source tree with an explicit stack of folder pairs instead of recursion, so deep
 * nesting costs heap memory rather than call stack. Each popped pair is listed once: regular files
 * go straight to copy_file_contents, while subfolders are created at once and pushed for later.
 * The first failure ends the walk.
 */
#include "core/io/copy_tree.hpp"

#include "core/io/copy_file.hpp"

#include <utility>
#include <vector>

namespace larkspin::fs_util {

namespace fs = std::filesystem;

namespace {

IoError copy_failure(const std::error_code& ec, const fs::path& at) {
    return IoError::from_errno(ec.value(), at.string());
}

}  // namespace

tl::expected<CopyOutcome, IoError> copy_tree(const fs::path& source, const fs::path& destination,
                                             const std::function<bool()>& cancelled,
                                             const std::function<void()>& progress) {
    std::error_code ec;
    (void)fs::status(source, ec);
    if (ec) return CopyOutcome{};
    fs::create_directories(destination, ec);
    if (ec) return tl::unexpected(copy_failure(ec, destination));

    CopyOutcome outcome;
    std::vector<std::pair<fs::path, fs::path>> pending{{source, destination}};
    while (!pending.empty()) {
        // The pair is moved out because pop_back destroys the element, and a later emplace_back
        // may reallocate the vector while both paths are still in use.
        const auto [from, to] = std::move(pending.back());
        pending.pop_back();
        fs::directory_iterator it(from, ec);
        if (ec) return tl::unexpected(copy_failure(ec, from));
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (cancelled && cancelled()) return CopyOutcome{true, outcome.copied};
            const fs::path target = to / it->path().filename();
            // The link itself is examined, not its target, so a link to a folder is never
            // descended into and cannot lead the walk round in a circle.
            const auto kind = it->symlink_status(ec);
            if (ec) return tl::unexpected(copy_failure(ec, it->path()));
            if (fs::is_symlink(kind)) continue;
            if (fs::is_directory(kind)) {
                fs::create_directories(target, ec);
                if (ec) return tl::unexpected(copy_failure(ec, target));
                pending.emplace_back(it->path(), target);
                continue;
            }
            // A pipe, socket or device is passed over like a link: copying one
            // would wait on a writer that never comes, or never reach an end.
            if (!fs::is_regular_file(kind)) continue;
            if (auto copied = copy_file_contents(it->path(), target); !copied) return tl::unexpected(copied.error());
            if (progress) progress();
            ++outcome.copied;
        }
        // A failed increment turns the iterator into the end iterator, so the loop stops as if the
        // listing were complete; only ec tells the two apart.
        if (ec) return tl::unexpected(copy_failure(ec, from));
    }
    return outcome;
}

}  // namespace larkspin::fs_util
