/*
 * Builds and recognises the names of backup archives and deletes the ones a profile no longer
 * keeps. One pass over the folder sorts entries by name: unfinished archives are judged by age and
 * removed on the spot, while finished ones are collected first, since which of them go depends on
 * how they rank by write time. The stamp check used here must accept what archive_stamp writes, or
 * the sweep would pass over the program's own archives.
 */
#include "app/maintenance/backup_sweep.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "core/base/atomic_write.hpp"
#include "core/base/process_temp_name.hpp"
#include "core/logging/log.hpp"

namespace larkspin::backup {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSweepLogTarget = "larkspin::backup";
// Ten characters of date, the "T" and eight of time: 10 + 1 + 8 = 19.
constexpr std::size_t kStampLength = 19;
constexpr auto kUnfinishedAge = std::chrono::seconds(86'400);

enum class ArchiveKind { None, Finished, Unfinished };

// What `name` is to the profile whose prefix is `prefix`.
ArchiveKind kind_of(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return ArchiveKind::None;
    std::string_view rest = name.substr(prefix.size());
    // With prefix "work-", the name "work-2-2026-12-16T06-10-00.larkspin" leaves "2-2026-12-…",
    // whose second character is no digit, so the archive of "work-2" is refused here.
    if (rest.size() < kStampLength || !is_archive_stamp(rest.substr(0, kStampLength))) return ArchiveKind::None;
    rest.remove_prefix(kStampLength);
    if (rest == kArchiveExtension) return ArchiveKind::Finished;
    const std::string partial_tail = std::string(kArchiveExtension) + std::string(atomic_write::kPartialSuffix);
    if (rest == partial_tail) return ArchiveKind::Unfinished;
    // The atomic write's own partial: ".<pid>-<counter>.larkspin.partial".
    if (rest.size() > partial_tail.size() + 1 && rest.front() == '.' && rest.ends_with(partial_tail) &&
        base::is_writer_tag(rest.substr(1, rest.size() - 1 - partial_tail.size()), '-'))
        return ArchiveKind::Unfinished;
    return ArchiveKind::None;
}

// Archives are deleted as files only: a folder that happens to carry an
// archive's name is neither removed nor counted (fs::remove would take an
// empty one).
bool remove_file(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

struct Candidate {
    fs::path path;
    fs::file_time_type written;
};

}  // namespace

std::string archive_stamp(std::int64_t unix_ms) {
    // Rounds down before 1970 too, where plain division would round towards zero: -1 ms gives (-1
    // - 999) / 1000 = -1 s, and -1000 ms also gives -1.
    const auto t = static_cast<std::time_t>(unix_ms >= 0 ? unix_ms / 1000 : (unix_ms - 999) / 1000);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H-%M-%S", &utc);
    return buf;
}

// Checks the shape and not the calendar: "9999-99-99T99-99-99" passes.
bool is_archive_stamp(std::string_view text) {
    if (text.size() != kStampLength) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool ok = (i == 4 || i == 7 || i == 13 || i == 16) ? c == '-' : i == 10 ? c == 'T' : (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

std::string archive_name(std::string_view stem, std::string_view stamp) {
    return std::string(stem) + "-" + std::string(stamp) + std::string(kArchiveExtension);
}

std::uint64_t sweep_backup_folder(const fs::path& folder, std::string_view prefix,
                                  std::optional<std::uint64_t> retention) {
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return 0;
    std::vector<Candidate> finished;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An entry whose time cannot be read is passed over; a failed read of the
        // directory stream itself cannot be read past, so the listing ends there.
        if (ec) break;
        const std::string name = it->path().filename().string();
        const ArchiveKind kind = kind_of(name, prefix);
        if (kind == ArchiveKind::None) continue;
        std::error_code time_ec;
        const auto written = it->last_write_time(time_ec);
        if (time_ec) continue;
        if (kind == ArchiveKind::Finished) {
            finished.push_back({it->path(), written});
            continue;
        }
        // A partial dated in the future or exactly 86,400 s old stays, as a run may still be
        // writing it.
        if (written > now || now - written <= kUnfinishedAge) continue;
        if (remove_file(it->path()))
            log::debug(kSweepLogTarget, "removed an unfinished backup", {{"path", it->path().string()}});
    }
    // Comes after the loop so that unfinished archives go even when no retention count is set.
    if (!retention) return 0;
    std::stable_sort(finished.begin(), finished.end(),
                     [](const Candidate& a, const Candidate& b) { return a.written > b.written; });
    std::uint64_t deleted = 0;
    // The minimum is taken in 64 bits, before narrowing, so a huge count cannot wrap. With five
    // archives and a retention of 3, indexes 3 and 4 go and the answer is 2; a retention of 0
    // deletes all five.
    for (std::size_t i = static_cast<std::size_t>(std::min<std::uint64_t>(*retention, finished.size()));
         i < finished.size(); ++i)
        if (remove_file(finished[i].path)) ++deleted;
    return deleted;
}

}  // namespace larkspin::backup
