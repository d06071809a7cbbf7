/*
 * Swaps a connection's page cache size and undoes exactly that swap.
 */
#include "core/db/scan_page_cache.hpp"

#include "core/db/checkpoint_interval.hpp"

namespace larkspin::db {

ScanPageCache::ScanPageCache(SqliteConnection& conn) : conn_(conn) {
    auto usual = page_cache_size(conn_);
    if (!usual || *usual == kScanPageCacheSize) return;
    // Set only after success; empty tells the destructor to change nothing.
    if (set_page_cache_size(conn_, kScanPageCacheSize)) usual_ = *usual;
}

ScanPageCache::~ScanPageCache() {
    if (usual_) (void)set_page_cache_size(conn_, *usual_);
}

}  // namespace larkspin::db
