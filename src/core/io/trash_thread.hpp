#pragma once
// Moving one file to the recycle bin from a short-lived thread of its own
// ("trash"), so that a slow or hanging trash folder (a network mount) is waited
// for in one place the caller owns.
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::trash {

// Starts the thread, waits for its one answer and joins it before returning.
// Fails with "could not start the trash thread: {}" (the system error), "the
// trash thread stopped" (it ended without answering) or the recycle bin's own
// error text (move_to_recycle_bin).
tl::expected<void, std::string> move_to_trash(const std::filesystem::path& path);

}  // namespace larkspin::trash
