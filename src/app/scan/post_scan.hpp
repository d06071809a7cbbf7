#pragma once
// The library passes that run after every folder scan (a cancelled one too):
// compilations the tags do not declare, album years, the "Various Artists"
// picture, album covers from folder images and orphaned listening history. Each
// is non-fatal: a failure is logged and the next pass runs. The cover pass reads
// every album folder's image and ends early at the program's exit; the next
// scan's pass looks at every album folder again. The history's pass writes no
// further batch after the exit; the next scan's attaches the rest.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::db {
class Pool;
}

namespace larkspin::scan {

struct PostScanInput {
    db::Pool& pool;
    std::int64_t folder_id = 0;
    std::filesystem::path artwork_folder;
    std::vector<std::int64_t> touched_albums;  // albums of re-extracted stored rows
    bool cancelled = false;
    // Re-attaches orphaned play events (the count, or the error text); none runs
    // the library's own pass.
    std::function<tl::expected<std::uint32_t, std::string>(db::Pool&)> reattach_plays;
    // The cover pass of a folder on a network share (the number of albums
    // re-pointed, or the error text); none for a local folder.
    std::function<tl::expected<std::uint32_t, std::string>()> network_covers;
    // While true the cover pass looks at one more album folder, and the history's
    // pass writes one more batch; none always goes on.
    std::function<bool()> keep_going;
};

struct PostScanResult {
    std::uint32_t refreshed_covers = 0;
    std::uint32_t reattached_plays = 0;
    // keep_going had turned false by the end of the cover pass, which may have
    // left album folders unread.
    bool covers_stopped = false;
    std::uint64_t compilations_ms = 0;
    std::uint64_t years_ms = 0;
    std::uint64_t covers_ms = 0;
    std::uint64_t plays_ms = 0;
};

// The passes in their fixed order; never fails.
PostScanResult run_post_scan_passes(const PostScanInput& input);

// Points the folder's albums at the cover image of their folder, never over a
// cover that came from the tags, a service or the user. The number of albums
// re-pointed. Once `keep_going` (when given) turns false no further folder is
// read: the albums of the folders read by then are re-pointed, the others keep
// their covers.
tl::expected<std::uint32_t, std::string> refresh_folder_covers(db::Pool& pool, std::int64_t folder_id,
                                                               const std::filesystem::path& artwork_folder,
                                                               const std::function<bool()>& keep_going = {});

}  // namespace larkspin::scan
