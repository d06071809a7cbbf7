#pragma once
// What one folder scan hands its writer for every file: where the rows go, when
// the scan started, how it reads the files, and the per-scan caches the upserts
// keep. Owned by the scan task; the writer only borrows it for one file.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/scanner/upserts/artist_images.hpp"
#include "core/scanner/upserts/upsert_cache.hpp"

namespace larkspin::scan {

struct WriteContext {
    std::int64_t library_id = 0;
    std::int64_t folder_id = 0;
    // Wall-clock milliseconds taken once per scan: every track the scan adds gets
    // it as `added_at`, the same value the folder's last-scanned stamp receives.
    std::int64_t scanned_at_ms = 0;
    bool deep = false;      // every file is re-read, not only changed ones
    bool on_share = false;  // the folder's files cannot be written by the program
    std::filesystem::path artwork_folder;
    scanner::upserts::UpsertCache& names;
    scanner::artist_images::ArtistImageScanState& images;
    // Microseconds spent looking for artist pictures; none when nobody counts.
    std::atomic<std::uint64_t>* link_us = nullptr;
};

// The stored row of a re-read file, as the scan looked it up before reading.
struct StoredTrack {
    std::int64_t id = 0;
    std::optional<std::int64_t> album_id;
    // Modification time and content hash both equal the file's.
    bool content_unchanged = false;
};

}  // namespace larkspin::scan
