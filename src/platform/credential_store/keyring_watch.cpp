/*
 * Subscribes three signal handlers on a session bus connection of its own and runs one thread that
 * turns their signals into calls of the callback. start() opens the bus and the wake signal, adds
 * the matches and only then launches serve(), which alternates between dispatching what has
 * arrived and waiting for more. The handlers run inside that dispatch, get the shared State as
 * their userdata and report through deliver(). The destructor requests the stop, wakes the wait
 * and joins.
 */
#include "platform/credential_store/keyring_watch.hpp"

#include <systemd/sd-bus.h>

#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/base/thread_name.hpp"
#include "core/logging/log.hpp"
#include "platform/credential_store/secret_service.hpp"
#include "platform/desktop_bus/bus.hpp"
#include "platform/desktop_bus/bus_wait.hpp"

namespace larkspin::credential_store {

namespace {

constexpr std::string_view kWatchLogTarget = "larkspin::credential_store";
constexpr const char* kCollectionInterface = "org.freedesktop.Secret.Collection";
constexpr const char* kLockedProperty = "Locked";

// A collection's properties: the service sends its "Locked" when it locks or
// unlocks. The sender is not named in the rule: the bus matches a well-known
// name only while its owner holds it, and the object paths are the service's own.
constexpr const char* kCollectionMatch =
    "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
    "path_namespace='/org/freedesktop/secrets',arg0='org.freedesktop.Secret.Collection'";
constexpr const char* kCreatedMatch =
    "type='signal',interface='org.freedesktop.Secret.Service',member='CollectionCreated',"
    "path='/org/freedesktop/secrets'";

using desktop_bus::SlotPtr;
using desktop_bus::errno_message;

// Whether the changed properties of a PropertiesChanged signal (sa{sv}as, the
// interface already read) hold "Locked" as false.
bool unlocked_in(sd_bus_message* signal) {
    // sd-bus reads a message strictly in order, so the caller must have read the leading interface
    // string for this array to come next.
    if (sd_bus_message_enter_container(signal, 'a', "{sv}") < 0) return false;
    bool unlocked = false;
    // Entering gives 0 at the end of the array, which ends the loop. With {"Label": "x", "Locked":
    // false} the first entry's value is skipped and the second sets the result to true.
    while (sd_bus_message_enter_container(signal, 'e', "sv") > 0) {
        const char* name = nullptr;
        if (sd_bus_message_read(signal, "s", &name) < 0) return false;
        if (std::strcmp(name, kLockedProperty) == 0) {
            // sd-bus writes a "b" into an int, not a bool, which would be too small for it.
            int locked = 1;
            if (sd_bus_message_read(signal, "v", "b", &locked) < 0) return false;
            unlocked = locked == 0;
        } else if (sd_bus_message_skip(signal, "v") < 0) {
            return false;
        }
        // The entry has to be left before the next one can be entered.
        if (sd_bus_message_exit_container(signal) < 0) return false;
    }
    return unlocked;
}

}  // namespace

// Owned by KeyringWatch; the bus and the slots are touched on the watch's
// thread alone once it runs.
struct KeyringWatch::State {
    Callback changed;
    // Declared before the slots, so that on destruction they are released before the connection
    // they belong to.
    desktop_bus::BusPtr bus;
    desktop_bus::WakeSignal wake;  // signalled by the stop
    SlotPtr owner_slot;
    SlotPtr collection_slot;
    SlotPtr created_slot;
    std::jthread thread;           // last: joined before the rest goes
};

namespace {

using State = KeyringWatch::State;

// A callback that threw must not unwind into the bus library.
void deliver(State& state, KeyringChange change) {
    try {
        state.changed(change);
    } catch (const std::exception& e) {
        // Logged and dropped, so one failed call does not keep later signals from being served.
        log::warn(kWatchLogTarget, "credential store: following the keyring failed", {{"err", e.what()}});
    }
}

// Only a new owner reaches the callback; a lost one is just logged. Returning 0 lets sd-bus offer
// the message to other handlers too.
int on_owner_changed(sd_bus_message* signal, void* userdata, sd_bus_error*) {
    switch (desktop_bus::owner_change(signal)) {
        case desktop_bus::OwnerChange::Gained:
            deliver(*static_cast<State*>(userdata), KeyringChange::ServiceAppeared);
            break;
        case desktop_bus::OwnerChange::Lost:
            log::info(kWatchLogTarget, "credential store: the Secret Service left the session bus");
            break;
        case desktop_bus::OwnerChange::Unreadable: break;
    }
    return 0;
}

int on_properties_changed(sd_bus_message* signal, void* userdata, sd_bus_error*) {
    const char* interface = nullptr;
    // The read also moves the message on to the property array that unlocked_in() expects, so it
    // must stay ahead of that call.
    if (sd_bus_message_read(signal, "s", &interface) < 0 || std::strcmp(interface, kCollectionInterface) != 0)
        return 0;
    if (unlocked_in(signal)) deliver(*static_cast<State*>(userdata), KeyringChange::Unlocked);
    return 0;
}

// The signal's body is not read: a new collection is reported as Unlocked whatever its state.
int on_collection_created(sd_bus_message*, void* userdata, sd_bus_error*) {
    deliver(*static_cast<State*>(userdata), KeyringChange::Unlocked);
    return 0;
}

// Waits for the bus to accept the rule, so on success the subscription is already in force. The
// address of `state` becomes the handler's userdata and must stay valid as long as the slot does.
tl::expected<void, std::string> add_match(State& state, SlotPtr& slot, const char* rule,
                                          sd_bus_message_handler_t handler) {
    sd_bus_slot* made = nullptr;
    if (const int r = sd_bus_add_match(state.bus.get(), &made, rule, handler, &state); r < 0)
        return tl::unexpected(errno_message(r));
    slot.reset(made);
    return {};
}

void serve(State& state, const std::stop_token& stop) {
    base::set_current_thread_name("larkspin-keyring");
    sd_bus* bus = state.bus.get();
    while (!stop.stop_requested()) {
        // Dispatching comes before the first wait, so signals queued while start() was still
        // running are handled at once.
        if (const int r = desktop_bus::dispatch_ready(bus); r < 0) {
            log::warn(kWatchLogTarget,
                      "credential store: the session bus connection ended; the keyring is no longer followed",
                      {{"err", errno_message(r)}});
            // Only the thread ends here. The KeyringWatch lives on without reporting, and its
            // destructor can still join the finished thread.
            return;
        }
        desktop_bus::wait_for_bus(bus, state.wake);
    }
}

}  // namespace

std::unique_ptr<KeyringWatch> KeyringWatch::start(Callback changed) {
    // On the heap because the handlers and the thread keep its address, which stays the same when
    // ownership passes to the KeyringWatch.
    auto state = std::make_unique<State>();
    state->changed = std::move(changed);
    auto bus = desktop_bus::open_bus(desktop_bus::BusKind::Session, {});
    auto wake = desktop_bus::WakeSignal::make();
    if (!bus) {
        log::debug(kWatchLogTarget, "credential store: no session bus to follow a keyring on", {{"err", bus.error()}});
        return nullptr;
    }
    if (!wake) {
        log::warn(kWatchLogTarget, "credential store: a keyring that appears later is not followed",
                  {{"err", wake.error()}});
        return nullptr;
    }
    state->bus = std::move(*bus);
    state->wake = std::move(*wake);
    // Named so that the text outlives the loop, which holds only its c_str().
    const std::string owner_match = desktop_bus::name_owner_match(kSecretServiceBusName);
    for (auto [slot, rule, handler] : {std::tuple{&state->owner_slot, owner_match.c_str(), &on_owner_changed},
                                       std::tuple{&state->collection_slot, kCollectionMatch, &on_properties_changed},
                                       std::tuple{&state->created_slot, kCreatedMatch, &on_collection_created}}) {
        if (auto added = add_match(*state, *slot, rule, handler); !added) {
            log::warn(kWatchLogTarget, "credential store: a keyring that appears later is not followed",
                      {{"err", added.error()}});
            return nullptr;
        }
    }
    State& s = *state;
    try {
        // Started last: from here on the bus and the slots belong to the new thread, so every
        // match must be in place before it.
        s.thread = std::jthread([&s](std::stop_token stop) { serve(s, stop); });
    } catch (const std::system_error& e) {
        log::warn(kWatchLogTarget, "credential store: a keyring that appears later is not followed",
                  {{"err", e.what()}});
        return nullptr;
    }
    return std::unique_ptr<KeyringWatch>(new KeyringWatch(std::move(state)));
}

KeyringWatch::KeyringWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}

KeyringWatch::~KeyringWatch() {
    // The stop is requested before the wake, or the thread could wake, find no stop and wait
    // again. The callback must not destroy the watch, since a thread cannot join itself.
    state_->thread.request_stop();
    state_->wake.signal();
    state_->thread.join();
}

}  // namespace larkspin::credential_store
