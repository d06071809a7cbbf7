#pragma once
// The connections a server holds that have not yet shown they are wanted (sent
// no request, or no token): at most `limit` of them, a new one pushing out the
// oldest. A flood of silent connections then costs the server a bounded number
// of descriptors, and whoever connects after it is still served: the newest
// connections are the ones kept.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace larkspin::runtime {

class WaitingConnections {
public:
    // `log_target` and `what` name the server in the line logged once per burst
    // of connections pushed out.
    WaitingConnections(std::size_t limit, std::string_view log_target, std::string_view what);

    // A connection's place while it waits; leaving (or destroying it) takes it
    // off the roster, after which its close is never called.
    class Place {
    public:
        Place() = default;
        ~Place() { leave(); }
        Place(Place&& other) noexcept;
        Place& operator=(Place&& other) noexcept;
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        void leave();
        bool held() const { return state_ != nullptr; }

    private:
        friend class WaitingConnections;
        struct State;
        Place(std::shared_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
        std::shared_ptr<State> state_;
        std::uint64_t id_ = 0;
    };

    // Enters a connection; `close` (any thread, at most once, never under the
    // roster's lock) closes it when newer connections push it out.
    Place enter(std::function<void()> close);

    // Connections on the roster now.
    std::size_t size() const;

private:
    std::shared_ptr<Place::State> state_;
};

}  // namespace larkspin::runtime
