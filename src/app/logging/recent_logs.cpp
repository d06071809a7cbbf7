/*
 * Collects the newest log lines by walking the files backwards until enough are found.
 * read_recent_logs() lists and sorts the file names, then asks tail_lines() for only as many lines
 * as are still lacking, and puts each older file's lines in front of those already held. The
 * result therefore reads from oldest to newest across files.
 */
#include "app/logging/recent_logs.hpp"

#include <algorithm>
#include <deque>
#include <fstream>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/logging/daily_capped_writer.hpp"
#include "app/logging/utf8.hpp"
#include "core/base/error.hpp"

namespace larkspin::logging {

namespace {

// The last `limit` lines of one file, oldest first; reading stops at the first
// line that is not valid UTF-8 or at a read error.
std::deque<std::string> tail_lines(const std::filesystem::path& file, std::uint64_t limit) {
    std::deque<std::string> tail;
    std::ifstream in(file, std::ios::binary);
    if (!in) return tail;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!detail::valid_utf8(line)) break;
        tail.push_back(std::move(line));
        if (tail.size() > limit) tail.pop_front();
    }
    return tail;
}

}  // namespace

tl::expected<std::string, std::string> read_recent_logs(const std::filesystem::path& folder,
                                                         std::optional<std::uint64_t> max_lines) {
    std::uint64_t max = kDefaultRecentLines;
    if (max_lines) max = *max_lines == 0 ? 1 : *max_lines;

    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return tl::unexpected(fmt::format("read_dir({}): {}", folder.string(), IoError::from(ec).message));

    std::vector<std::string> names;
    for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code entry_ec;
        // The link itself is examined, not its target, so symbolic links are skipped.
        const auto status = it->symlink_status(entry_ec);
        if (entry_ec || !std::filesystem::is_regular_file(status)) continue;
        auto name = it->path().filename().string();
        // Wider than the test rotation uses: any name with the prefix is read, whether or not a
        // date follows.
        if (name.size() >= kLogFilePrefix.size() && name.starts_with(kLogFilePrefix) && detail::valid_utf8(name)) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());

    std::deque<std::string> collected;
    for (auto name = names.rbegin(); name != names.rend() && collected.size() < max; ++name) {
        // The loop condition keeps this limit at 1 or more. With 2000 wanted and 300 lines in the
        // newest file, the next one is asked for 1700.
        auto lines = tail_lines(folder / *name, max - collected.size());
        collected.insert(collected.begin(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    }

    std::string out;
    for (const auto& line : collected) {
        out += line;
        out += '\n';
    }
    return out;
}

}  // namespace larkspin::logging
