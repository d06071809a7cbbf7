#pragma once
// One update a release manifest offered, and the list the last answered update
// check kept for the install command.
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/context/updater.hpp"

namespace larkspin::updater {

struct UpdateCandidate {
    std::string version;
    std::optional<std::string> notes;
    std::string url;        // the release file
    std::string signature;  // the release file's minisign signature file, as base64 text
    context::UpdaterSettings config;  // the compiled-in settings: the public key
};

// Managed state, registered at start-up. The lock is held only while the list is
// replaced or taken, never across a download, so a check may refill it while an
// install is running.
struct PendingUpdate {
    std::mutex mutex;
    std::vector<UpdateCandidate> candidates;

    void replace(std::vector<UpdateCandidate> list) {
        std::lock_guard lock(mutex);
        candidates = std::move(list);
    }
    std::vector<UpdateCandidate> take() {
        std::lock_guard lock(mutex);
        return std::exchange(candidates, {});
    }
};

}  // namespace larkspin::updater
