#pragma once
// The daily log files: one file per local calendar day named "larkspin.YYYY-MM-DD"
// (no extension) in the log folder, at most 7 kept, and at most 50 MiB written per
// day. A record that would pass the cap is not written; a one-line notice is
// written instead and nothing more that day. A restart on the same day goes on
// counting from the size of the day's file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

#include "app/logging/async_writer.hpp"

namespace larkspin::logging {

inline constexpr std::string_view kLogFilePrefix = "larkspin";
inline constexpr std::string_view kCapNotice = "[logging] today's log reached 50 MB; the rest of the day is not kept\n";

// "larkspin.2026-03-01" for the local date of `unix_ms`.
std::string log_file_name(std::int64_t unix_ms);

// Owned and called by the log writer thread only; not thread-safe.
class DailyCappedWriter final : public RecordWriter {
public:
    static constexpr std::uint64_t kDailyLimit = 52'428'800;
    static constexpr std::size_t kKeptFiles = 7;

    // Opens (appending) today's file in `folder`, which must exist, and removes
    // daily files beyond the newest 7. The day's count starts at that file's size.
    static tl::expected<DailyCappedWriter, std::error_code> open(std::filesystem::path folder);

    DailyCappedWriter(DailyCappedWriter&& other) noexcept;
    DailyCappedWriter& operator=(DailyCappedWriter&&) = delete;
    ~DailyCappedWriter() override;

    // Writes one record to today's file, starting a new file when the local date
    // changed. A dropped record (cap reached) counts as success.
    std::error_code write_all(std::string_view record) override;

    std::uint64_t written_today() const { return written_; }
    bool capped() const { return capped_; }

private:
    explicit DailyCappedWriter(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::error_code open_file(const std::string& name);
    void remove_old_files() const;
    std::error_code write_bytes(std::string_view bytes);

    std::filesystem::path folder_;
    int fd_ = -1;
    std::string file_name_;  // the open file's name
    std::uint64_t written_ = 0;
    std::string day_;        // the date `written_` counts for, as in the file name
    bool capped_ = false;
};

}  // namespace larkspin::logging
