#pragma once
// Stands in for the desktop's media controls: records what they are sent; the
// cover URL is a plain marker of the artwork path it was asked for.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/media_controls/handle.hpp"

namespace larkspin::test {

struct RecordedControls {
    std::mutex mutex;
    std::vector<media_controls::MediaUpdate> updates;

    std::shared_ptr<media_controls::MediaControlsHandle> handle() {
        return std::make_shared<media_controls::MediaControlsHandle>(
            [this](media_controls::MediaUpdate u) {
                std::lock_guard lock(mutex);
                updates.push_back(std::move(u));
                return true;
            },
            [](const std::filesystem::path& p) -> std::optional<std::string> { return "cover:" + p.string(); });
    }
};

}  // namespace larkspin::test
