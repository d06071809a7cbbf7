#pragma once
// Starting the media controls: the artwork server, the update channel and the
// thread "larkspin-media-controls" that serves the desktop's media controls over
// the session bus. Every announced cover is registered with the artwork server
// and handed to the desktop as http://127.0.0.1:<port>/artwork/<file name>; when
// the server could not start, the desktop is given no cover.
#include <optional>

#include "platform/media_controls/handle.hpp"
#include "platform/media_controls/worker.hpp"

namespace larkspin::media_controls {

// The handle that posts to the new thread; none (logged) when the channel or the
// thread cannot be made. A missing session bus is found on the thread: it logs
// "media_controls: init failed" and ends, and every later post is dropped. The
// thread ends once every copy of the handle is gone; the last copy's owner waits
// only a moment for that and then lets it go. Called once, by start-up.
std::optional<MediaControlsHandle> start(WorkerOptions options);

}  // namespace larkspin::media_controls
