#pragma once
// Where a change of the network sources is announced: start-up installs the
// listener that sends "network-source:changed" to the interface and asks the
// next-track planner to look again (both live above this module).
#include <functional>
#include <string_view>

namespace larkspin::netlib {

// The interface event of a change of the sources or of their health.
inline constexpr std::string_view kSourcesChangedEvent = "network-source:changed";

// What changed: the registered sources themselves (a reload or a reset, after
// which queued tracks of sources gone are dropped) or one source's health.
enum class SourcesChange : unsigned char { Registry, Health };

// Replaces the listener; an empty function removes it. Any thread.
void set_sources_changed_listener(std::function<void(SourcesChange)> listener);

// Calls the listener, if any, on the calling thread. Never called with a lock of
// the network library held.
void notify_sources_changed(SourcesChange change);

}  // namespace larkspin::netlib
