#pragma once
// Watches the session bus for the moments the desktop's Secret Service may give
// what it could not before: its name gets an owner (a keyring daemon that starts
// after the program, or starts again), a collection is made, or one unlocks (its
// "Locked" property turns false). The store follows each of them.
//
// Owns the "larkspin-keyring" thread, which serves a connection of its own
// (sd-bus) and runs the callback; the destructor stops and joins it.
#include <functional>
#include <memory>

namespace larkspin::credential_store {

enum class KeyringChange {
    ServiceAppeared,  // org.freedesktop.secrets has a new owner: a service the store has not talked to
    Unlocked,         // a collection was made or unlocked on the service the store knows
};

class KeyringWatch {
public:
    using Callback = std::function<void(KeyringChange)>;

    // Watches the session bus with `changed`, which runs on the watch's thread,
    // one call at a time. The signals are subscribed to before this returns, so
    // nothing that happens afterwards is missed. None (logged) when there is no
    // session bus to watch or no thread could be started.
    static std::unique_ptr<KeyringWatch> start(Callback changed);
    ~KeyringWatch();
    KeyringWatch(const KeyringWatch&) = delete;
    KeyringWatch& operator=(const KeyringWatch&) = delete;

    struct State;

private:
    explicit KeyringWatch(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace larkspin::credential_store
