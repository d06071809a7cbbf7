#pragma once
// The folder scans running now in the whole process. Work that must not overlap
// a scan (the enrichment pass, the analysis, the smart playlist refresh, the
// pinyin backfill of a freshly opened profile) looks at the count or waits for it
// to reach 0. Any thread; the count is an atomic, its waiters sleep on one
// condition variable.
#include <chrono>
#include <cstdint>

namespace larkspin::library_jobs {

// Folder scans running now.
std::uint64_t scans_in_progress() noexcept;

// Blocks until no folder scan runs: at once when none does, otherwise until the
// end of the last one wakes it. Any thread but a scan's own (it would wait for
// itself).
void wait_for_no_scans();
// The same for at most `limit`; true when no scan runs.
bool wait_for_no_scans(std::chrono::milliseconds limit);
// Threads blocked in wait_for_no_scans now (for tests that must know a waiter is
// in place before they end a scan).
std::uint64_t scan_waiters();

// Counts one running scan for as long as it lives; every folder scan holds one.
// The end of the last one wakes the threads in wait_for_no_scans.
class ScanInFlight {
public:
    ScanInFlight();
    ~ScanInFlight();
    ScanInFlight(const ScanInFlight&) = delete;
    ScanInFlight& operator=(const ScanInFlight&) = delete;
};

}  // namespace larkspin::library_jobs
