#pragma once
// Recording a network body into a cache folder while it is read: bytes arrive at
// any offset (the reader seeks), go into a hidden "<name>.<16 hex>.in-flight" file,
// and only once every byte from the first to the last is there does the file take
// its final name; the folder is then trimmed back to its budget, least recently
// used first. Every failure abandons the recording silently: the reader that
// feeds it never sees one.
//
// Owned by the one reader that records; not shared between threads.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace larkspin::io {

inline constexpr std::string_view kInFlightSuffix = ".in-flight";
// The hex digits that tell two recordings of one name apart.
inline constexpr std::size_t kInFlightTagDigits = 16;

// Whether `name` is a copy still being recorded: a final name, ".", 16 lower-case
// hex digits and ".in-flight", as this cache and the companion server's
// downloads name them.
bool is_in_flight_copy_name(std::string_view name);

class CachedFile {
public:
    // What a recording dropped before it is complete leaves: the stream cache keeps
    // its in-flight file (invisible to counts and trims), the network cache deletes it.
    enum class Unfinished : bool { Keep, Delete };

    // None (and no file) when `total` is 0, the folder cannot be made, the final
    // file already exists or the in-flight file cannot be created.
    static std::optional<CachedFile> create(const std::filesystem::path& folder, std::string_view name,
                                            std::uint64_t total, std::uint64_t budget,
                                            std::optional<std::filesystem::file_time_type> source_time,
                                            Unfinished unfinished = Unfinished::Keep);

    CachedFile(CachedFile&& other) noexcept;
    CachedFile& operator=(CachedFile&& other) noexcept;
    CachedFile(const CachedFile&) = delete;
    CachedFile& operator=(const CachedFile&) = delete;
    // An unfinished in-flight file is kept or deleted as `create` was told.
    ~CachedFile();

    // Records `bytes` read at `offset`; finishes when the body is complete.
    void write_range(std::uint64_t offset, std::span<const std::uint8_t> bytes);

    bool is_open() const noexcept { return fd_ >= 0; }
    bool is_complete() const noexcept { return complete_; }
    const std::filesystem::path& temp_path() const noexcept { return temp_path_; }
    const std::filesystem::path& final_path() const noexcept { return final_path_; }

private:
    CachedFile() = default;
    void finish();
    void abandon();
    void close_file() noexcept;

    int fd_ = -1;
    std::filesystem::path temp_path_;
    std::filesystem::path final_path_;
    std::filesystem::path folder_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;
    std::uint64_t total_ = 0;
    std::uint64_t budget_ = 0;
    std::optional<std::filesystem::file_time_type> source_time_;
    bool complete_ = false;
    Unfinished unfinished_ = Unfinished::Keep;
};

// A file of the cache folder that eviction may delete.
struct CacheListing {
    std::int64_t last_access_ns = 0;  // since the epoch
    std::uint64_t size = 0;
    std::filesystem::path path;
};

// One entry of the cache folder as eviction sees it; none for a download still
// being written (a name ending in ".in-flight"), a folder, a link, or anything
// else that is not a plain file.
std::optional<CacheListing> cache_listing_entry(const std::filesystem::directory_entry& entry);

// Deletes finished entries of `folder`, least recently used first, until their
// sizes add up to at most `budget`. In-flight files are never touched.
void trim_to_budget(const std::filesystem::path& folder, std::uint64_t budget);

}  // namespace larkspin::io
