#pragma once
// What one folder scan answers and what it reports while it runs: the summary a
// caller receives and the payload of "scan:progress".
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::scan {

struct ScanSummary {
    std::int64_t folder_id = 0;
    std::uint32_t scanned = 0;  // listed files that reached classification
    std::uint32_t added = 0;
    std::uint32_t updated = 0;
    std::uint32_t skipped = 0;  // unchanged by size and time, or unchanged in content when read again
    std::uint32_t errors = 0;   // failed extractions, unreadable folders that hold stored tracks, and
                                // audio files whose names are not UTF-8
    std::uint32_t removed = 0;  // rows of vanished files marked unavailable
    std::uint32_t moved = 0;    // rows that followed their file to a new path
    bool cancelled = false;

    bool operator==(const ScanSummary&) const = default;
};

constexpr auto describe(wire::Tag<ScanSummary>) {
    using S = ScanSummary;
    return wire::record<S>("ScanSummary", wire::field("folder_id", &S::folder_id), wire::field("scanned", &S::scanned),
                           wire::field("added", &S::added), wire::field("updated", &S::updated),
                           wire::field("skipped", &S::skipped), wire::field("errors", &S::errors),
                           wire::field("removed", &S::removed), wire::field("moved", &S::moved),
                           wire::field("cancelled", &S::cancelled));
}

struct ScanProgress {
    std::int64_t folder_id = 0;
    std::uint64_t current = 0;
    std::uint64_t total = 0;
    std::uint32_t added = 0;
    std::uint32_t updated = 0;
    std::uint32_t skipped = 0;
    std::uint32_t errors = 0;
    bool done = false;
    bool cancelled = false;  // only together with done
    std::optional<std::string> current_dir;

    bool operator==(const ScanProgress&) const = default;
};

constexpr auto describe(wire::Tag<ScanProgress>) {
    using P = ScanProgress;
    return wire::record<P>("ScanProgress", wire::field("folder_id", &P::folder_id), wire::field("current", &P::current),
                           wire::field("total", &P::total), wire::field("added", &P::added),
                           wire::field("updated", &P::updated), wire::field("skipped", &P::skipped),
                           wire::field("errors", &P::errors), wire::field("done", &P::done),
                           wire::field("cancelled", &P::cancelled), wire::field("current_dir", &P::current_dir));
}

// The totals of a rescan of every folder of one library, the answer of the
// library rescan.
struct RescanResult {
    std::int64_t library_id = 0;
    std::uint32_t folders = 0;  // folders whose rescan completed
    std::uint32_t scanned = 0;
    std::uint32_t added = 0;
    std::uint32_t updated = 0;
    std::uint32_t skipped = 0;
    std::uint32_t errors = 0;  // the folder scans' errors plus one per folder whose rescan failed
    std::uint32_t removed = 0;
    std::uint32_t moved = 0;
    bool cancelled = false;  // the rescan stopped at the folder whose scan was cancelled

    bool operator==(const RescanResult&) const = default;
};

constexpr auto describe(wire::Tag<RescanResult>) {
    using R = RescanResult;
    return wire::record<R>("RescanResult", wire::field("library_id", &R::library_id),
                           wire::field("folders", &R::folders), wire::field("scanned", &R::scanned),
                           wire::field("added", &R::added), wire::field("updated", &R::updated),
                           wire::field("skipped", &R::skipped), wire::field("errors", &R::errors),
                           wire::field("removed", &R::removed), wire::field("moved", &R::moved),
                           wire::field("cancelled", &R::cancelled));
}

}  // namespace larkspin::scan
