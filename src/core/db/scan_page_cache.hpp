#pragma once
// The page cache a scan's connection keeps while the scan holds it. A scan reads
// or writes nearly every page of the library's tables once (its batches, the
// folder's cover candidates, the sweep, the passes after it); the browse pages
// the pool's usual 16 MiB cache is meant for are not among them, and a cache
// that filled with the scan's pages made a first scan of 10,000 files hold about
// 16 MiB more at its peak for no measurable gain in its time.
#include <cstdint>
#include <optional>

namespace larkspin::db {

class SqliteConnection;

// "PRAGMA cache_size" form: KiB when negative. A batch's own pages and the
// indexes' upper levels fit.
inline constexpr std::int64_t kScanPageCacheSize = -4 * 1024;

// Narrows the connection's page cache to kScanPageCacheSize while it lives and
// gives the usual bound back when it ends, before the connection returns to the
// pool. A connection whose bound cannot be read keeps it.
class ScanPageCache {
public:
    explicit ScanPageCache(SqliteConnection& conn);
    ~ScanPageCache();
    ScanPageCache(const ScanPageCache&) = delete;
    ScanPageCache& operator=(const ScanPageCache&) = delete;

private:
    SqliteConnection& conn_;
    std::optional<std::int64_t> usual_;
};

}  // namespace larkspin::db
