/*
 * Copies one track at a time into the network cache, with a single slot naming the copy that
 * counts as current. start_prewarm and cancel_prewarm change the slot under its lock and raise the
 * stop flag of the copy they displace, which its thread sees between chunks. prewarm_one does the
 * copying and knows nothing of the slot.
 */
#include "app/netlib/prewarm.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "app/netlib/live_source.hpp"
#include "app/netlib/open_track.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/timed_calls.hpp"
#include "app/preferences/offline.hpp"
#include "core/base/clock.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/base/thread_group.hpp"
#include "core/logging/log.hpp"
#include "core/netlib/cache.hpp"

namespace larkspin::netlib::media {
namespace {

constexpr std::string_view kPrewarmLogTarget = "larkspin_lib::netlib::media";

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// The flag is shared by the slot and the thread, and its address also tells one run from another.
struct PrewarmEntry {
    std::string uri;
    StopFlag stop;
};

struct PrewarmSlot {
    std::mutex lock;
    std::optional<PrewarmEntry> entry;
};

PrewarmSlot& prewarm_slot() {
    static PrewarmSlot instance;
    return instance;
}

// The prewarm threads. Not let go: a thread still copying while the process
// tears down its statics would reach the source registry, the cache folder and
// the log after they are gone. At exit the group sets each thread's stop flag and
// joins it; each stops before its next chunk.
base::ThreadGroup& prewarm_threads() {
    static base::ThreadGroup instance;
    return instance;
}

// on_cached runs without the slot's lock, so it may itself start or cancel a prewarm.
void prewarm_thread(const std::string& uri, const StopFlag& stop, const std::function<void()>& on_cached) {
    const auto outcome = prewarm_one(uri, *stop);
    if (!outcome)
        log::debug(kPrewarmLogTarget, "network track: prewarm stopped", {{"error", outcome.error().display()}});
    else if (*outcome && on_cached)
        on_cached();
    auto& slot = prewarm_slot();
    std::lock_guard guard(slot.lock);
    // Compared by flag, not by URI: when a track is cancelled and asked for again, two runs share
    // one URI, and the older must not clear the newer one's entry.
    if (slot.entry && slot.entry->stop == stop) slot.entry.reset();
}

}  // namespace

NetResult<bool> prewarm_one(const std::string& uri, const std::atomic<bool>& stop) {
    const auto parsed = netlib_uri::parse(uri);
    if (!parsed) return tl::unexpected(NetError::protocol(std::string(kBadLocator)));
    const auto source = sources::get(parsed->source_id);
    if (!source) return tl::unexpected(NetError::protocol("unknown source"));
    if (offline::is_offline() || !is_usable(source->state())) return false;
    const std::string path(parsed->path);
    // Asked before the cache is looked at, since the listed size and time judge an existing copy,
    // decide on the cap and describe the new one.
    const auto listed = stat_blocking(source, path);
    if (!listed) return tl::unexpected(listed.error());

    // Read after the stat, so a source that was replaced during that call gets no settings and the
    // copy ends here.
    const auto cache_at = sources::cache_settings(*source);
    if (!cache_at) return false;
    if (const auto copy = cache::cached_file(cache_at->folder, uri)) {
        if (cache::is_fresh(copy->size, copy_time_ms(copy->modified), *listed)) return true;
        // Removed ahead of the size check, so a stale copy also goes when the file has since grown
        // past the cap.
        std::error_code ignored;
        std::filesystem::remove(copy->path, ignored);
    }
    if (listed->size > preload_cap()) return false;
    auto writer = cache::begin_write(cache_at->folder, cache_at->limit_bytes, uri, listed->size, listed->modified_ms);
    if (!writer) return false;

    const std::int64_t started = clock::monotonic_ms();
    std::uint64_t offset = 0;
    while (offset < listed->size) {
        if (stop.load()) return false;
        // A file of 2,500,000 bytes takes reads of 1,048,576, 1,048,576 and 402,848 bytes.
        auto bytes = read_range_blocking(source, path, offset, std::min(listed->size - offset, kPrewarmChunk));
        if (!bytes) return tl::unexpected(bytes.error());
        // An empty read would leave the offset where it is and the loop would never end.
        if (bytes->empty()) return tl::unexpected(NetError::protocol("shorter than listed"));
        writer->write_at(offset, *bytes);
        // Advances by what arrived, so a short read is continued from its end.
        offset += bytes->size();
    }
    log::debug(kPrewarmLogTarget, "network track: next track cached",
               {{"bytes", listed->size}, {"ms", clock::monotonic_ms() - started}});
    return true;
}

void start_prewarm(const std::string& uri, std::function<void()> on_cached) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    {
        auto& slot = prewarm_slot();
        std::lock_guard guard(slot.lock);
        if (slot.entry && slot.entry->uri == uri && !slot.entry->stop->load()) return;
        // The displaced thread is not waited for; it may still finish its current read while the
        // new one begins.
        if (slot.entry) slot.entry->stop->store(true);
        slot.entry = PrewarmEntry{uri, stop};
    }
    auto started = prewarm_threads().start(
        kPrewarmThreadName, [uri, stop, on_cached = std::move(on_cached)](const std::stop_token& exiting) {
            // If the exit was already requested, the callback runs during its construction, so the
            // copy sees the flag before its first chunk.
            const std::stop_callback stop_at_exit(exiting, [&stop] { stop->store(true); });
            prewarm_thread(uri, stop, on_cached);
        });
    if (!started) log::warn(kPrewarmLogTarget, "network track: prewarm thread failed", {{"err", started.error()}});
}

void cancel_prewarm() {
    auto& slot = prewarm_slot();
    std::lock_guard guard(slot.lock);
    if (!slot.entry) return;
    slot.entry->stop->store(true);
    // Emptied at once, so the same track can be asked for again before the old thread has ended.
    slot.entry.reset();
}

}  // namespace larkspin::netlib::media
