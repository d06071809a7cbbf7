/*
 * Appends log records to one dated file and keeps the folder bounded. open() opens the file, seeds
 * the byte count from its size and prunes old files; after that write_all() checks the date for
 * each non-empty record, switches files when it has changed, and only then applies the cap. day_,
 * written_ and capped_ describe one day and are reset together, while fd_ and file_name_ change
 * together in open_file(). Nothing here locks, so calls must not overlap.
 */
#include "app/logging/daily_capped_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "core/base/clock.hpp"

namespace larkspin::logging {

namespace {

std::string local_date(std::int64_t unix_ms) {
    std::time_t secs = static_cast<std::time_t>(unix_ms / 1000);
    // Division rounds toward zero, so a time before 1970 needs one step down: -1 ms gives 0, then
    // -1, the second it really falls in.
    if (unix_ms % 1000 < 0) --secs;
    std::tm tm{};
    localtime_r(&secs, &tm);
    return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// "larkspin." followed by a YYYY-MM-DD date: the only names rotation deletes.
bool is_daily_file_name(std::string_view name) {
    const auto prefix_len = kLogFilePrefix.size() + 1;
    if (name.size() != prefix_len + 10 || !name.starts_with(kLogFilePrefix) || name[kLogFilePrefix.size()] != '.') {
        return false;
    }
    const auto date = name.substr(prefix_len);
    for (std::size_t i = 0; i < date.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? date[i] != '-' : (date[i] < '0' || date[i] > '9')) return false;
    }
    return true;
}

}  // namespace

std::string log_file_name(std::int64_t unix_ms) { return fmt::format("{}.{}", kLogFilePrefix, local_date(unix_ms)); }

tl::expected<DailyCappedWriter, std::error_code> DailyCappedWriter::open(std::filesystem::path folder) {
    DailyCappedWriter log(std::move(folder));
    // One clock reading serves both the day and the file name, so they agree even when midnight
    // passes during the call.
    const auto now = clock::now_ms();
    log.day_ = local_date(now);
    if (auto ec = log.open_file(log_file_name(now))) return tl::unexpected(ec);
    struct stat st {};
    log.written_ = ::fstat(log.fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    log.capped_ = log.written_ >= kDailyLimit;
    log.remove_old_files();
    return log;
}

// The source's descriptor becomes -1, so its destructor does not close the file this object now
// owns.
DailyCappedWriter::DailyCappedWriter(DailyCappedWriter&& other) noexcept
    : folder_(std::move(other.folder_)),
      fd_(std::exchange(other.fd_, -1)),
      file_name_(std::move(other.file_name_)),
      written_(other.written_),
      day_(std::move(other.day_)),
      capped_(other.capped_) {}

DailyCappedWriter::~DailyCappedWriter() {
    if (fd_ >= 0) ::close(fd_);
}

std::error_code DailyCappedWriter::open_file(const std::string& name) {
    const auto path = folder_ / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return {errno, std::generic_category()};
    // The old file is closed only once the new one is open. On failure fd_ and file_name_ stay as
    // they were, so write_all() sees the name mismatch again and retries with the next record.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    file_name_ = name;
    return {};
}

void DailyCappedWriter::remove_old_files() const {
    std::error_code ec;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        auto name = it->path().filename().string();
        if (is_daily_file_name(name) && name != file_name_ && it->is_regular_file(ec)) names.push_back(std::move(name));
    }
    // The open file counts as one of the kept ones.
    const std::size_t keep_others = kKeptFiles - 1;
    if (names.size() <= keep_others) return;
    // Dates written year first sort as text in calendar order, so descending puts the newest
    // first. With 9 other files, indexes 0 to 5 stay and 6 to 8 are removed.
    std::sort(names.begin(), names.end(), std::greater<>());
    for (std::size_t i = keep_others; i < names.size(); ++i) std::filesystem::remove(folder_ / names[i], ec);
}

std::error_code DailyCappedWriter::write_bytes(std::string_view bytes) {
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    while (!bytes.empty()) {
        const auto n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return {errno, std::generic_category()};
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code DailyCappedWriter::write_all(std::string_view record) {
    if (record.empty()) return {};
    const auto now = clock::now_ms();
    const auto today = local_date(now);
    if (today != day_) {
        day_ = today;
        written_ = 0;
        capped_ = false;
    }
    const auto name = log_file_name(now);
    if (fd_ < 0 || name != file_name_) {
        if (auto ec = open_file(name)) return ec;
        remove_old_files();
    }
    if (capped_) return {};
    const auto n = static_cast<std::uint64_t>(record.size());
    const auto total = written_ > UINT64_MAX - n ? UINT64_MAX : written_ + n;
    // Landing exactly on the limit is allowed: 52,428,700 bytes plus 100 is written, plus 101 sets
    // capped_. From then on even a record small enough to fit is dropped until the date changes.
    if (total > kDailyLimit) {
        capped_ = true;
        (void)write_bytes(kCapNotice);
        return {};
    }
    written_ = total;
    return write_bytes(record);
}

}  // namespace larkspin::logging
