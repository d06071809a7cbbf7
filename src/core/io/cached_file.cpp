/*
 * Records a body that arrives in pieces and publishes it under its final name once it is whole.
 * create opens the in-flight file, write_range stores each piece and merges its range into the
 * list, and the range that closes the last gap triggers finish, which syncs, renames and trims the
 * folder. A descriptor of -1 marks a recording that is over, whether finished, abandoned or moved
 * from, and later writes do nothing.
 */
#include "core/io/cached_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "core/hash/blake3.hpp"

namespace larkspin::io {
namespace {

namespace fs = std::filesystem;

// Differs per moment and per thread, so two recordings of one name never share a file.
std::string in_flight_tag() {
    std::ostringstream text;
    text << std::chrono::system_clock::now().time_since_epoch().count() << ':' << std::this_thread::get_id();
    return blake3::hex(blake3::hash(text.str())).substr(0, kInFlightTagDigits);
}

// pwrite may store less than it was given, so the loop moves the view and the offset on together
// until nothing is left. It leaves the file position alone, so ranges can come in any order.
bool write_all_at(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // No progress and no error would otherwise loop for ever.
        if (n == 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Sorts the half-open ranges and joins those that overlap or just touch: [0,100), [200,300) and
// [100,200) become [0,300). A range written twice therefore counts once.
void merge_ranges(std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges) {
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
    for (const auto& r : ranges) {
        if (!merged.empty() && merged.back().second >= r.first)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    ranges = std::move(merged);
}

bool is_in_flight_name(const fs::path& p) { return p.filename().native().ends_with(kInFlightSuffix); }

}  // namespace

bool is_in_flight_copy_name(std::string_view name) {
    // The shortest match is 28 characters: one of the name, a dot, 16 digits and the 10 of the
    // suffix. The check also keeps the subtractions below from wrapping.
    if (!name.ends_with(kInFlightSuffix) || name.size() < 1 + 1 + kInFlightTagDigits + kInFlightSuffix.size())
        return false;
    const auto tag = name.substr(name.size() - kInFlightSuffix.size() - kInFlightTagDigits, kInFlightTagDigits);
    return name[name.size() - kInFlightSuffix.size() - kInFlightTagDigits - 1] == '.' &&
           tag.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<CachedFile> CachedFile::create(const fs::path& folder, std::string_view name, std::uint64_t total,
                                             std::uint64_t budget, std::optional<fs::file_time_type> source_time,
                                             Unfinished unfinished) {
    if (total == 0) return std::nullopt;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::nullopt;
    CachedFile file;
    file.folder_ = folder;
    file.final_path_ = folder / name;
    // symlink_status does not follow links, so even a dangling link under the final name counts as
    // taken.
    if (fs::exists(fs::symlink_status(file.final_path_, ec))) return std::nullopt;
    file.temp_path_ = folder / (std::string(name) + "." + in_flight_tag() + std::string(kInFlightSuffix));
    // O_EXCL makes an existing file of this name a failure instead of sharing or overwriting it.
    file.fd_ = ::open(file.temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file.fd_ < 0) return std::nullopt;
    file.total_ = total;
    file.budget_ = budget;
    file.source_time_ = source_time;
    file.unfinished_ = unfinished;
    return file;
}

// The member initialisers have already set the descriptor to -1, so the assignment finds nothing
// to close.
CachedFile::CachedFile(CachedFile&& other) noexcept { *this = std::move(other); }

CachedFile& CachedFile::operator=(CachedFile&& other) noexcept {
    if (this == &other) return *this;
    close_file();
    // Taking the descriptor away leaves the source with nothing to close or delete in its
    // destructor.
    fd_ = std::exchange(other.fd_, -1);
    temp_path_ = std::move(other.temp_path_);
    final_path_ = std::move(other.final_path_);
    folder_ = std::move(other.folder_);
    ranges_ = std::move(other.ranges_);
    total_ = other.total_;
    budget_ = other.budget_;
    source_time_ = other.source_time_;
    complete_ = other.complete_;
    unfinished_ = other.unfinished_;
    other.temp_path_.clear();
    return *this;
}

CachedFile::~CachedFile() {
    if (unfinished_ == Unfinished::Delete && fd_ >= 0 && !complete_)
        abandon();
    else
        close_file();
}

void CachedFile::close_file() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void CachedFile::abandon() {
    close_file();
    std::error_code ec;
    fs::remove(temp_path_, ec);
}

void CachedFile::write_range(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || complete_ || fd_ < 0) return;
    const std::uint64_t n = bytes.size();
    // The end is clamped instead of wrapping, so a huge offset cannot turn into a small end that
    // passes the size test.
    const std::uint64_t end = offset > UINT64_MAX - n ? UINT64_MAX : offset + n;
    // A server that sends more than it announced must not leave a wrong file.
    if (end > total_ || !write_all_at(fd_, offset, bytes)) {
        abandon();
        return;
    }
    ranges_.emplace_back(offset, end);
    merge_ranges(ranges_);
    // The body is whole only when one range is left and it runs from 0 to the total; a gap
    // anywhere leaves at least two ranges or a later start.
    if (ranges_.size() == 1 && ranges_.front().first == 0 && ranges_.front().second >= total_) finish();
}

void CachedFile::finish() {
    if (fd_ < 0) return;
    std::error_code ec;
    // Set after the last write, which would change the time again. A failure here is ignored: the
    // recording is still good without the source's time.
    if (source_time_) fs::last_write_time(temp_path_, *source_time_, ec);
    // Synced before the rename, so the final name is not given to data that failed to reach the
    // disk.
    if (::fsync(fd_) != 0) {
        abandon();
        return;
    }
    close_file();
    fs::rename(temp_path_, final_path_, ec);
    if (ec) {
        fs::remove(temp_path_, ec);
        return;
    }
    complete_ = true;
    // The new file is already under its final name, so it counts towards the budget too.
    trim_to_budget(folder_, budget_);
}

std::optional<CacheListing> cache_listing_entry(const fs::directory_entry& entry) {
    const fs::path& p = entry.path();
    if (is_in_flight_name(p)) return std::nullopt;
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Seconds and nanoseconds are joined into one number so that entries sort by a single key.
    const std::int64_t used = static_cast<std::int64_t>(st.st_atim.tv_sec) * 1'000'000'000 + st.st_atim.tv_nsec;
    return CacheListing{used, static_cast<std::uint64_t>(st.st_size), p};
}

// With a budget of 100 and sizes 60, 50 and 40 from oldest to newest, the sum of 150 drops to 90
// after the first deletion and the other two stay.
void trim_to_budget(const fs::path& folder, std::uint64_t budget) {
    std::vector<CacheListing> entries;
    std::uint64_t sum = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        auto listed = cache_listing_entry(*it);
        if (!listed) continue;
        sum += listed->size;
        entries.push_back(std::move(*listed));
    }
    if (sum <= budget) return;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CacheListing& a, const CacheListing& b) { return a.last_access_ns < b.last_access_ns; });
    for (const auto& e : entries) {
        if (sum <= budget) break;
        // Only a real deletion lowers the sum; when one fails, the loop goes on to the next oldest
        // entry.
        if (fs::remove(e.path, ec) && !ec) sum -= e.size;
    }
}

}  // namespace larkspin::io
