/*
 * Chooses how a local path becomes a byte source for playback. The path is tested first; a network
 * path goes through the pre-load route, which hands one open handle to a copying thread and gives
 * the reader a second one. That route answers a null pointer whenever it declines or fails, and
 * control then falls through to a fresh plain open, whose error is the one the caller sees. The
 * machine's services come in through OpenEnv.
 */
#include "core/playback/read_ahead/open_for_playback.hpp"

#include "core/logging/log.hpp"
#include "core/media/file_source.hpp"

namespace larkspin::playback::read_ahead {

namespace {

tl::expected<std::unique_ptr<media::ReadSeek>, std::string> open_plainly(const std::string& path, const OpenEnv& env) {
    auto file = env.open_file(path);
    if (!file) return tl::unexpected("open: " + file.error().display());
    return std::move(*file);
}

// The pre-load of a network path; none when the file is to be opened plainly.
std::unique_ptr<media::ReadSeek> try_preload(const std::string& path, const OpenEnv& env) {
    auto file = env.open_file(path);
    if (!file) {
        log::warn(kLogTarget, "network pre-load open failed", {{"path", path}, {"error", file.error().display()}});
        return nullptr;
    }
    auto length = (*file)->byte_length();
    // Without a length there is neither a cap to test nor a size to reserve.
    if (!length) return nullptr;
    if (!fits_preload(*length)) {
        log::debug(kLogTarget, "network file exceeds pre-load cap — streaming instead", {{"path", path}});
        return nullptr;
    }
    // The thread takes the first handle with its own file position, so far reads need a separate
    // one. A failure here is tolerated: the reader then simply waits for the copy.
    auto fallback = env.open_file(path);
    auto shared = std::make_shared<PreloadShared>();
    // Reserving the full length up front keeps later appends from reallocating while they hold the
    // lock.
    shared->data.reserve(static_cast<std::size_t>(*length));
    auto started = env.start_thread(std::move(*file), *length, shared);
    if (!started) {
        log::warn(kLogTarget, "network pre-load thread failed", {{"path", path}, {"error", started.error()}});
        return nullptr;
    }
    log::debug(kLogTarget, "network path — reading ahead into RAM", {{"path", path}});
    return std::make_unique<PreloadReader>(std::move(shared), fallback ? std::move(*fallback) : nullptr, *length);
}

}  // namespace

OpenEnv system_open_env() {
    OpenEnv env;
    env.is_remote_drive = &is_remote_drive;
    env.open_file = [](const std::string& path) -> media::Result<std::unique_ptr<media::ReadSeek>> {
        auto file = media::FileSource::open(path);
        if (!file) return tl::unexpected(file.error());
        return std::unique_ptr<media::ReadSeek>(std::move(*file));
    };
    env.start_thread = &start_preload_thread;
    return env;
}

tl::expected<std::unique_ptr<media::ReadSeek>, std::string> open_for_playback(const std::string& path, const OpenEnv& env) {
    if (is_network_path(path, env.is_remote_drive)) {
        if (auto preloaded = try_preload(path, env)) return preloaded;
    }
    return open_plainly(path, env);
}

tl::expected<std::unique_ptr<media::ReadSeek>, std::string> open_for_playback(const std::string& path) {
    static const OpenEnv env = system_open_env();
    return open_for_playback(path, env);
}

}  // namespace larkspin::playback::read_ahead
