/*
 * Turns a network-library URI into a byte source for the decoder: the cached copy first, then a
 * whole-file read-ahead, then direct range reads. The copy is looked up before the source is
 * judged, so it plays while offline or with its source unregistered. Without a copy the share is
 * asked for the file's metadata, and the listed size picks between the other two ways. Both of
 * those register a ReadSlot, through which playback can let go of the reader.
 */
#include "app/netlib/open_track.hpp"

#include <atomic>
#include <chrono>
#include <system_error>
#include <utility>

#include "app/netlib/live_source.hpp"
#include "app/netlib/media_release.hpp"
#include "app/netlib/network_reader.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/timed_calls.hpp"
#include "app/preferences/offline.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/io/existing_file.hpp"
#include "core/logging/log.hpp"
#include "core/media/file_source.hpp"
#include "core/netlib/cache.hpp"
#include "core/playback/read_ahead/open_for_playback.hpp"
#include "core/playback/read_ahead/preload.hpp"

namespace larkspin::netlib::media {
namespace {

namespace read_ahead = playback::read_ahead;
using Source = std::unique_ptr<larkspin::media::ReadSeek>;

constexpr std::string_view kOpenLogTarget = "larkspin_lib::netlib::media";

std::atomic<std::uint64_t> current_preload_cap{read_ahead::kPreloadCap};

std::string failure(std::string_view text) { return std::string(text); }

bool source_usable(const LiveNetworkSource& source) { return !offline::is_offline() && is_usable(source.state()); }

// Compares the copy with the share file in the background; the copy plays meanwhile.
void check_copy_later(std::shared_ptr<LiveNetworkSource> source, std::string path, cache::CachedCopy copy) {
    // The task owns its source pointer, path and copy record, because the caller returns at once
    // and its locals may end before the task runs.
    runtime::spawn([source = std::move(source), path = std::move(path), copy = std::move(copy)] {
        drop_stale_cached_copy(source, path, copy);
    });
}

tl::expected<Source, std::string> open_preloaded(const std::shared_ptr<LiveNetworkSource>& source,
                                                 const std::string& uri, const std::string& path,
                                                 const RemoteEntry& listed) {
    // Only the direct reader carries the slot; the copier that fills the memory is a separate,
    // untracked reader of the same file.
    auto slot = std::make_shared<ReadSlot>();
    auto direct = std::make_unique<NetworkReader>(source, path, listed.size, slot);
    // Asked again after the stat: a source that a reload replaced meanwhile no
    // longer writes into the cache.
    std::optional<cache::CacheWriter> writer;
    if (const auto cache_at = sources::cache_settings(*source))
        writer = cache::begin_write(cache_at->folder, cache_at->limit_bytes, uri, listed.size, listed.modified_ms);
    // The writer may be empty, when the source has no cache settings or begin_write gives none.
    // The track is then still read ahead into memory, only not cached.
    auto copier = std::make_unique<CachingNetworkReader>(source, path, listed.size, std::move(writer));
    auto shared = std::make_shared<read_ahead::PreloadShared>();
    // Done before the thread starts, while nobody else holds the shared state.
    shared->data.reserve(static_cast<std::size_t>(listed.size));
    auto thread = read_ahead::start_read_ahead_thread(std::move(copier), shared);
    if (!thread) return tl::unexpected(thread.error());
    auto reader = std::make_unique<read_ahead::PreloadReader>(shared, std::move(direct), listed.size);
    // Registered last, so a thread that fails to start leaves no slot behind. The handle is taken
    // while the reader still has its concrete type, which Source hides.
    register_reader(slot, reader->handle());
    return Source(std::move(reader));
}

}  // namespace

std::int64_t copy_time_ms(std::filesystem::file_time_type modified) {
    // file_clock's epoch differs between standard libraries, so the time goes through the system
    // clock before it is counted from 1970.
    const auto since_epoch = std::chrono::file_clock::to_sys(modified).time_since_epoch();
    // A time 1.5 s before 1970 counts as -1500 and is raised to 0.
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

// Relaxed order is enough: the number stands alone and no other data is published through it.
std::uint64_t preload_cap() noexcept { return current_preload_cap.load(std::memory_order_relaxed); }

// Scopes may nest but must end in reverse order: with caps 10 and then 5, the inner one restores
// 10 and the outer one the value before it.
ScopedPreloadCap::ScopedPreloadCap(std::uint64_t cap) : previous_(current_preload_cap.exchange(cap)) {}
ScopedPreloadCap::~ScopedPreloadCap() { current_preload_cap.store(previous_); }

// Null is no error for open_network_track, which then goes on to the share.
Source open_cached_copy(const std::filesystem::path& path) {
    const auto existing = fs_util::existing_file_in(path.parent_path(), path.filename().string());
    if (!existing) return nullptr;
    auto file = larkspin::media::FileSource::open(existing->string());
    if (!file) return nullptr;
    return Source(std::move(*file));
}

void drop_stale_cached_copy(const std::shared_ptr<LiveNetworkSource>& source, const std::string& path,
                            const cache::CachedCopy& copy) {
    const auto listed = stat_blocking(source, path);
    // A failed stat proves nothing about the copy, so an unreachable share cannot empty the cache.
    if (!listed || cache::is_fresh(copy.size, copy_time_ms(copy.modified), *listed)) return;
    log::debug(kOpenLogTarget, "network track: the cached copy is stale", {{"path", path}});
    std::error_code ignored;
    std::filesystem::remove(copy.path, ignored);
}

NetResult<RemoteEntry> stat_for_playback(const std::shared_ptr<LiveNetworkSource>& source, std::string_view path) {
    ReleaseChecks checks;
    // Answering true to a generation change is what makes the wait end early.
    checks.on_bump = [] { return true; };
    return watched<RemoteEntry>([source, path = std::string(path)] { return stat_blocking(source, path); }, checks);
}

tl::expected<Source, std::string> open_network_track(const std::string& uri) {
    const auto parsed = netlib_uri::parse(uri);
    if (!parsed) return tl::unexpected(failure(kBadLocator));
    const auto [source, cache_at] = sources::get_with_cache(parsed->source_id);
    // The cache settings can be present while the source is null, which is how a copy plays after
    // its source has gone.
    const auto copy = cache_at ? cache::cached_file(cache_at->folder, uri) : std::nullopt;
    if (copy) {
        if (auto file = open_cached_copy(copy->path)) {
            if (source && source_usable(*source)) check_copy_later(source, std::string(parsed->path), *copy);
            return file;
        }
    }
    if (!source) return tl::unexpected(failure(kSourceUnknown));
    if (!source_usable(*source)) return tl::unexpected(failure(kSourceUnreachable));

    const std::string path(parsed->path);
    const auto listed = stat_for_playback(source, path);
    if (!listed) {
        // Not-found and released keep texts of their own; the other failures become "unreachable"
        // for the user, and their detail goes to the log alone.
        if (listed.error().kind == NetError::Kind::NotFound) return tl::unexpected(failure(kFileNotOnShare));
        if (listed.error().kind == NetError::Kind::Released) return tl::unexpected(NetError::released().display());
        log::warn(kOpenLogTarget, "network track: stat failed", {{"error", listed.error().display()}});
        return tl::unexpected(failure(kSourceUnreachable));
    }
    // The cap itself is included: with 512 MiB, a file of 536,870,912 bytes is read ahead and one
    // a byte larger streams.
    if (listed->size <= preload_cap())
        return open_preloaded(source, uri, path, *listed);
    auto slot = std::make_shared<ReadSlot>();
    auto direct = std::make_unique<NetworkReader>(source, path, listed->size, slot);
    // The handle is empty because no preload reader stands behind this slot.
    register_reader(slot, {});
    return Source(std::move(direct));
}

}  // namespace larkspin::netlib::media
