/*
 * Switches the connection to the scan's page cache size and restores the earlier size on
 * destruction, but only if the switch succeeded.
 */
#include "app/scan/page_cache.hpp"

#include "core/db/checkpoint_interval.hpp"

namespace larkspin::scan {

ScanPageCache::ScanPageCache(db::SqliteConnection& conn) : conn_(conn) {
    auto usual = db::page_cache_size(conn_);
    if (!usual || *usual == kScanPageCacheSize) return;
    if (db::set_page_cache_size(conn_, kScanPageCacheSize)) usual_ = *usual;
}

ScanPageCache::~ScanPageCache() {
    if (usual_) (void)db::set_page_cache_size(conn_, *usual_);
}

}  // namespace larkspin::scan
