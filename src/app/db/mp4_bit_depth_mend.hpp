#pragma once
// Mends the stored bit depth of MP4 tracks once, after a profile opens. Scans
// before this version stored the MP4 reader's sample size, 16 for lossy AAC
// too, so lossy AAC counted as ALAC; a rescan of an unchanged file keeps a
// stored bit depth. A migration marks a library that holds such tracks (the
// setting "scan.mp4_bit_depth_mend", whose value is the last track id done);
// this pass reads each such file's sample entry, clears the bit depth of lossy
// files, keeps that of lossless ones, and makes the next scan re-read a file it
// cannot read here (a network share, a missing file). Each batch commits its
// changes with its position, so a pass that is stopped resumes where it was at
// the next open; at the end it deletes the setting. Blocking.
#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string_view>

#include "app/db/background_task.hpp"
#include "core/db/pool.hpp"

namespace larkspin::mp4_bit_depth_mend {

inline constexpr std::int64_t kMendBatch = 200;
// Between two looks at the running folder scans.
inline constexpr std::chrono::milliseconds kMendScanPause{500};

// What a stored track's file says about its bit depth.
enum class Verdict {
    Lossy,     // AAC or another lossy coding: no bit depth
    Lossless,  // ALAC, FLAC or PCM: the stored bit depth stays
    Unread,    // a network locator, a missing file or no MP4 sample entry
};

Verdict judge(std::string_view file_path);

struct MendCounts {
    std::uint64_t cleared = 0;
    std::uint64_t kept = 0;
    std::uint64_t deferred = 0;  // left for the next scan to re-read
    bool finished = false;       // the setting is gone: nothing waits any more
};

// The whole pass on the calling thread; gives way to folder scans between
// batches, stops at a requested `stop` or at the first failure (logged), either
// way keeping what earlier batches committed.
MendCounts run(db::Pool& pool, const ScansRunning& scans_running, std::stop_token stop = {});

// Starts `run` on a thread of its own, named "mp4-depth-mend", that holds the
// pool until it ends.
BackgroundTask spawn(std::shared_ptr<db::Pool> pool, ScansRunning scans_running);

}  // namespace larkspin::mp4_bit_depth_mend
