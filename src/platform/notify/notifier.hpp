#pragma once
// A recursive file-system change notifier over inotify. inotify watches one
// directory at a time, so every folder of the tree gets its own watch, and
// folders that appear later are watched as soon as their creation is seen.
// A lost-events overflow is reported as a change that needs a rescan.
//
//   auto n = notify::Notifier::create(handler);
//   if (n) auto ok = (*n)->watch_recursive("/music");
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "platform/notify/change.hpp"

namespace larkspin::notify {

class Notifier {
public:
    // Opens the inotify instance and starts the reading thread. Folders whose
    // name is in `skipped_dir_names` (exact match) are never watched.
    static tl::expected<std::unique_ptr<Notifier>, NotifyError> create(Handler handler,
                                                                       std::vector<std::string> skipped_dir_names = {});

    // Stops the thread (no callback runs afterwards, unless the notifier is
    // destroyed from its own callback) and closes the instance.
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Watches `root` (links followed) and every folder below it (links not
    // followed). Fails when the root cannot be watched or the system's limit of
    // watches is reached; sub-folders that vanish meanwhile are skipped and other
    // sub-folder failures go to the error callback.
    tl::expected<void, NotifyError> watch_recursive(const std::filesystem::path& root);

    // Folders watched now (for tests and diagnostics).
    std::size_t watch_count() const;

    struct Impl;

private:
    explicit Notifier(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

}  // namespace larkspin::notify
