#include "platform/media_controls/start.hpp"

#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "core/logging/log.hpp"
#include "platform/media_controls/artwork_server.hpp"
#include "platform/media_controls/cover_url.hpp"
#include "platform/media_controls/log_target.hpp"
#include "core/base/named_thread.hpp"
#include "platform/media_controls/update_channel.hpp"

namespace larkspin::media_controls {
namespace {

// The sending end shared by every copy of a handle. When the last copy goes,
// the thread is told and joined (unless the last copy dies on that thread).
class MediaSender {
public:
    explicit MediaSender(std::shared_ptr<UpdateChannel> channel) : channel_(std::move(channel)) {}
    MediaSender(const MediaSender&) = delete;
    MediaSender& operator=(const MediaSender&) = delete;
    ~MediaSender() {
        channel_->close_senders();
        if (!thread_.joinable()) return;
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }

    bool send(MediaUpdate update) const { return channel_->send(std::move(update)); }
    void adopt(std::thread thread) { thread_ = std::move(thread); }

private:
    std::shared_ptr<UpdateChannel> channel_;
    std::thread thread_;
};

}  // namespace

std::optional<MediaControlsHandle> start(WorkerOptions options) {
    // Covers go out through the loopback server, which hands out only files
    // announced here. It comes up before the controls' thread; without it the
    // controls still run, with no cover.
    auto artwork = ArtworkServer::start();
    auto channel = UpdateChannel::create();
    if (!channel) {
        log::warn(kLogTarget, "media_controls: failed to spawn thread", {{"err", channel.error()}});
        return std::nullopt;
    }
    auto sender = std::make_shared<MediaSender>(*channel);
    try {
        sender->adopt(base::spawn_named(kThreadName, [channel = *channel, options = std::move(options)] {
            run_thread(channel, options);
        }));
    } catch (const std::exception& e) {
        log::warn(kLogTarget, "media_controls: failed to spawn thread", {{"err", e.what()}});
        return std::nullopt;
    }
    return MediaControlsHandle([sender](MediaUpdate update) { return sender->send(std::move(update)); },
                               [artwork](const std::filesystem::path& file) -> std::optional<std::string> {
                                   // A relative path would be read against whatever folder we run in.
                                   if (!file.is_absolute()) return std::nullopt;
                                   if (!artwork) return std::nullopt;
                                   const auto key = artwork->registry().add(file);
                                   if (!key) return std::nullopt;
                                   return server_cover_url(artwork->port(), *key);
                               });
}

}  // namespace larkspin::media_controls
