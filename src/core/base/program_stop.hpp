#pragma once
// The program's one stop: raised once, when the orderly exit begins (a signal,
// the tray's quit, the last window closing), and never lowered. Every long loop
// (a scan, the analysis, a prefetch, an enrichment pass) checks it beside its
// own cancel, the pauses between its steps end when it is raised
// (clock::pause_unless_stopping), and outgoing requests give up, so the exit
// never waits for the rest of a long task.
#include <stop_token>

namespace larkspin::base {

// Raises the stop; later calls do nothing. Any thread, signal watcher included;
// runs the callbacks registered on program_stop_token() on the calling thread.
void request_program_stop() noexcept;

// Whether the stop has been raised. Any thread; never blocks.
bool program_stop_requested() noexcept;

// The stop as a token, for waits and std::stop_callback. Any thread.
std::stop_token program_stop_token() noexcept;

}  // namespace larkspin::base
