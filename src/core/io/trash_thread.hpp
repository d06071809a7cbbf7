#pragma once
// Moving one file to the recycle bin from a short-lived thread of its own
// ("trash"), so that a slow or hanging trash folder (a network mount) is waited
// for in one place the caller owns.
#include <filesystem>
#include <functional>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::trash {

// Runs `work` (the caller's trash steps, one path or a list; it keeps its own
// results) on that thread and joins it before returning. Fails with "could not
// start the trash thread: {}" (the system error) or "the trash thread stopped"
// (`work` ended by throwing).
tl::expected<void, std::string> run_on_trash_thread(const std::function<void()>& work);

// Starts the thread, waits for its one answer and joins it before returning.
// Fails with "could not start the trash thread: {}" (the system error), "the
// trash thread stopped" (it ended without answering) or the recycle bin's own
// error text (move_to_recycle_bin).
tl::expected<void, std::string> move_to_trash(const std::filesystem::path& path);

}  // namespace larkspin::trash
