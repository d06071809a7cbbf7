#pragma once
// The analytics task: takes the events of the analytics channel one after the
// other, in sending order, and handles each to the end before the next. It waits
// on the shared runtime without holding a thread and handles each event on the
// blocking pool (database work and the engine's action lock block). It ends once
// every sender is gone and the channel is empty; an event that fails is logged
// and dropped, and the task goes on.
#include "app/audio/analytics/handle_event.hpp"
#include "core/audio/analytics_event.hpp"

namespace larkspin::analytics {

// Starts the task on `ctx.app.runtime`. The returned signal is raised when the
// task has ended (the channel closed and drained).
audio::FlushSignal run(audio::AnalyticsReceiver receiver, TaskContext ctx);

}  // namespace larkspin::analytics
