#pragma once
// The one GTK thread of the process. GTK serves one thread only, so message
// boxes and windows alike run their GTK calls here, on "larkspin-gtk", which the
// first call starts (opening the display) and the process's exit stops and joins
// (unless a library on it must run until the process ends: outlive_exit()).
// No GTK header here: callers hand over plain functions.
#include <functional>

namespace larkspin::gtk_loop {

// Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY); says
// nothing of whether it can be opened.
bool display_named();

// Whether the GTK thread runs with an open display; the first call starts it.
// Any thread.
bool display_open();

// Queues `job` for the GTK thread, after every job queued before it, and returns
// at once; false (and `job` dropped) when no display could be opened. Any thread,
// the GTK thread included.
bool post(std::function<void()> job);

// Runs `job` on the GTK thread and waits for it: inline when called there.
// False (and `job` not run) when no display could be opened.
bool run(const std::function<void()>& job);

// Whether the caller is the GTK thread.
bool on_gtk_thread();

// Keeps the GTK thread running until the process itself ends, rather than
// stopping and joining it at exit. For WebKit: when the thread it took for its
// main thread ends, WebKit's teardown can wait forever on its other threads.
// Any thread; idempotent.
void outlive_exit();

}  // namespace larkspin::gtk_loop
