#pragma once
// Which background enrichment pass may run: at most one in the process, a start
// asked for while one runs turns into one follow-up pass, a user stop ends the
// running pass without a follow-up, and a profile switch ends it with one (for
// the profile that is active by then). A pass holds the engine from the moment
// it is asked for until it ends, through the hand-over to its follow-up, so a
// stop can never fall between a request and the pass that serves it. Any
// thread; the engine lock is held only for the few loads and stores below,
// never across a wait.
namespace larkspin::enrichment::engine {

// Claims the engine for a new pass and clears both stop flags; false while a
// pass runs (which then, with `rerun_if_running`, runs once more).
bool try_begin(bool rerun_if_running);

// A profile switch: the running pass ends at its next item and a follow-up is
// marked. Nothing while no pass runs.
void request_cancel();

// The user's stop: true when a pass was running (it ends at its next item,
// without a follow-up).
bool request_stop();

// Whether a pass holds the engine.
bool is_running();

// The pass has ended. When a follow-up was asked for and the user did not stop
// this pass, the engine goes straight to the follow-up with both stop flags
// cleared (true: the caller now holds it for that pass); otherwise it is free.
bool hand_over();

// A claim ends without its pass: the engine is free again.
void release();

// Whether the running pass was told to end, by the user or by a profile switch.
bool stop_or_cancel_requested();

}  // namespace larkspin::enrichment::engine
