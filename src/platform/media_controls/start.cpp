#include "platform/media_controls/start.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "core/base/let_go_thread.hpp"
#include "core/logging/log.hpp"
#include "platform/media_controls/artwork_server.hpp"
#include "platform/media_controls/cover_url.hpp"
#include "platform/media_controls/log_target.hpp"
#include "platform/media_controls/update_channel.hpp"

namespace larkspin::media_controls {
namespace {

// The sending end shared by every copy of a handle. When the last copy goes,
// the thread is told and let go: it ends by itself once it sees every sender
// gone, and a desktop that has stopped answering the bus must not hold up
// whoever drops the last copy (the exit).
class MediaSender {
public:
    explicit MediaSender(std::shared_ptr<UpdateChannel> channel) : channel_(std::move(channel)) {}
    MediaSender(const MediaSender&) = delete;
    MediaSender& operator=(const MediaSender&) = delete;
    ~MediaSender() {
        channel_->close_senders();
        thread_.let_go();
    }

    bool send(MediaUpdate update) const { return channel_->send(std::move(update)); }
    void adopt(base::LetGoThread thread) { thread_ = std::move(thread); }

private:
    std::shared_ptr<UpdateChannel> channel_;
    base::LetGoThread thread_;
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
        // The thread shares only the channel with the handle and owns its options.
        sender->adopt(base::LetGoThread(kThreadName, [channel = *channel, options = std::move(options)] {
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
