#pragma once
// The cap on clients served at once by one server start. Each client holds a
// slot from its acceptance until its connection has ended; a client that finds
// none free is refused.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace larkspin::mpd {

// The line a refused client gets instead of the greeting, before its socket closes.
inline constexpr std::string_view kTooManyConnectionsLine = "ACK [52@0] {} too many connections\n";

// Shared by the accept loop (which takes slots) and the connection threads
// (which give them back); any thread.
class ConnectionSlots : public std::enable_shared_from_this<ConnectionSlots> {
public:
    // One held slot; gives it back when destroyed.
    class Slot {
    public:
        explicit Slot(std::shared_ptr<ConnectionSlots> owner) : owner_(std::move(owner)) {}
        Slot(Slot&&) noexcept = default;
        Slot& operator=(Slot&&) = delete;  // would drop the slot it held without giving it back
        ~Slot();

    private:
        std::shared_ptr<ConnectionSlots> owner_;
    };

    static std::shared_ptr<ConnectionSlots> create(std::uint32_t limit);

    // A slot when fewer than the limit are held; nothing otherwise.
    std::optional<Slot> try_take();

    // After a refusal: true for the first one since a slot was last given back,
    // so that a flood of clients past the cap is logged once, not once each.
    bool refusal_is_news() noexcept { return !refusing_.exchange(true, std::memory_order_acq_rel); }

    std::size_t held() const noexcept { return held_.load(std::memory_order_acquire); }
    std::uint32_t limit() const noexcept { return limit_; }

private:
    explicit ConnectionSlots(std::uint32_t limit) : limit_(limit) {}
    void give_back() noexcept;

    const std::uint32_t limit_;
    std::atomic<std::size_t> held_{0};
    std::atomic<bool> refusing_{false};
};

// Writes the refusal line without waiting (a fresh socket always has room for
// it) and closes `socket_fd`. Never blocks.
void refuse_client(int socket_fd) noexcept;

}  // namespace larkspin::mpd
