#pragma once
// The application handle: what any command or service needs to reach the
// application as a whole (events, shared state, the loops, the windows).
#include <memory>
#include <string>
#include <string_view>

#include "platform/framework/event_bus.hpp"
#include "platform/framework/managed_state.hpp"

namespace larkspin::runtime {
class Runtime;
}

namespace larkspin::framework {

class MainLoop;
class Windows;
struct AppContext;

// Built once at start-up; every member lives for the whole process.
struct AppHandle {
    std::shared_ptr<EventBus> events;
    std::shared_ptr<ManagedState> state;
    std::shared_ptr<MainLoop> main_loop;
    std::shared_ptr<runtime::Runtime> runtime;
    std::shared_ptr<Windows> windows;
    std::shared_ptr<const AppContext> context;

    void emit(std::string_view name, std::string payload_json) const {
        if (events) events->emit(name, std::move(payload_json));
    }
};

}  // namespace larkspin::framework
