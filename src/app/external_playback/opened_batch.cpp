#include "app/external_playback/opened_batch.hpp"

#include <algorithm>
#include <string>
#include <thread>
#include <utility>

#include <unicode/unistr.h>

#include "core/audio/playback_state.hpp"
#include "app/external_playback/play_paths.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/logging/log.hpp"

namespace larkspin::external_playback::launch_args {
namespace {

constexpr std::string_view kLaunchArgsLogTarget = "larkspin::launch_args";
constexpr std::string_view kBatchPlayFailed = "could not play the files Larkspin was opened with";

// Full Unicode lower-casing; bytes that are not UTF-8 read as U+FFFD.
std::string batch_sort_key(const std::filesystem::path& file) {
    std::string key;
    icu::UnicodeString::fromUTF8(file.string()).toLower().toUTF8String(key);
    return key;
}

void batch_append_new(std::vector<std::filesystem::path>& into, const std::vector<std::filesystem::path>& paths) {
    for (const auto& path : paths) {
        if (std::find(into.begin(), into.end(), path) == into.end()) into.push_back(path);
    }
}

}  // namespace

bool PendingFiles::add(const std::vector<std::filesystem::path>& paths) {
    if (paths.empty()) return false;
    std::lock_guard lock(mutex_);
    last_added_ = std::chrono::steady_clock::now();
    if (batch_) {
        batch_append_new(batch_->files, paths);
        ++batch_->additions;
        return false;
    }
    batch_.emplace();
    batch_append_new(batch_->files, paths);
    batch_->additions = 1;
    return true;
}

std::optional<std::chrono::steady_clock::duration> PendingFiles::quiet_for(
    std::chrono::steady_clock::time_point now) const {
    std::lock_guard lock(mutex_);
    if (!batch_) return std::nullopt;
    return now - last_added_;
}

std::optional<OpenedBatch> PendingFiles::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(batch_, std::nullopt);
}

std::vector<std::filesystem::path> order_batch(OpenedBatch batch) {
    if (batch.additions <= 1 || batch.files.size() <= 1) return std::move(batch.files);
    std::vector<std::pair<std::string, std::filesystem::path>> keyed;
    keyed.reserve(batch.files.size());
    for (auto& file : batch.files) keyed.emplace_back(batch_sort_key(file), std::move(file));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::filesystem::path> ordered;
    ordered.reserve(keyed.size());
    for (auto& entry : keyed) ordered.push_back(std::move(entry.second));
    return ordered;
}

OpenedFiles::OpenedFiles(std::shared_ptr<const Services> services, Spawn spawn)
    : services_(std::move(services)), spawn_(std::move(spawn)) {}

void OpenedFiles::queue_opened_files(const std::vector<std::filesystem::path>& paths) {
    if (!pending_->add(paths)) return;
    // The intent is drawn now, at the hand-over, so that anything the user starts
    // while the batch settles overtakes it.
    const std::uint64_t intent = services_->engine->state().take_intent();
    spawn_([services = services_, pending = pending_, intent] { play_opened_batch(*services, *pending, intent); });
}

void play_opened_batch(const Services& services, PendingFiles& pending, std::uint64_t intent) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    for (;;) {
        const Clock::time_point now = Clock::now();
        const Clock::duration quiet = pending.quiet_for(now).value_or(kBatchQuietTime);
        if (quiet >= kBatchQuietTime || now - started > kBatchSettleLimit) break;
        std::this_thread::sleep_for(kBatchQuietTime - quiet);
    }
    auto batch = pending.take();
    if (!batch) return;
    if (auto played = start_files(services, order_batch(std::move(*batch)), intent); !played)
        log::warn(kLaunchArgsLogTarget, kBatchPlayFailed, {{"err", played.error().to_string()}});
}

}  // namespace larkspin::external_playback::launch_args
