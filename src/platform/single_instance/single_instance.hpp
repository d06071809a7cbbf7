#pragma once
// At most one running instance per data folder, and so per user. The first
// launch holds a lock file and listens on a Unix socket next to it, both private
// files in the data folder they guard (not in the session's runtime folder,
// which a shell of another session, su or cron sees differently or not at all);
// a later launch finds the lock taken, hands its working directory and arguments
// to the running instance over the socket and ends.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::single_instance {

// What a second launch hands over: its working directory (empty when it could not
// be read) and its arguments, the program path first.
struct HandOver {
    std::string cwd;
    std::vector<std::string> args;
    friend bool operator==(const HandOver&, const HandOver&) = default;
};

// Message kinds: parts separated by zero bytes, or (older) by "|".
inline constexpr std::uint32_t kKindZeroSeparated = 1543;
inline constexpr std::uint32_t kKindBarSeparated = 1542;

// The working directory, then one zero byte before each argument; no terminator.
std::string encode_payload(const HandOver& hand_over);

// Splits a received payload; none for a kind that is not a hand-over.
std::optional<HandOver> decode_payload(std::uint32_t kind, std::string_view payload);

// How long a second launch looks for the running instance and waits for it.
struct Waits {
    int looks = 40;
    std::chrono::milliseconds look_interval{25};
    std::chrono::milliseconds send_timeout{10000};
};

// Called on the listener thread with each hand-over; the second launch is told
// that the hand-over was handled when this returns.
using OnHandOver = std::function<void(HandOver)>;

// The first instance's lock and listener; both are released when it is destroyed.
class Guard {
public:
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    // Starts accepting hand-overs (before this, second launches wait and retry).
    void listen(OnHandOver on_hand_over);

    struct Impl;
    explicit Guard(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// What became of a hand-over to the instance that holds the lock.
enum class HandOverResult {
    Handled,      // the running instance took it: the launch ends with status 0
    Unreachable,  // no answer within the waits (logged): the launch must end
                  // without touching the data the running instance owns
};

// The exit status of a launch that found the running instance but could not
// hand over to it, and what it tells the user on its standard error.
inline constexpr int kUnreachableStatus = 1;
std::string unreachable_text(const std::filesystem::path& folder);

// The outcome of a launch's check.
struct Outcome {
    // Set in the first instance: hold it for the life of the process.
    std::unique_ptr<Guard> guard;
    // Set in a later launch, which must end: how its hand-over went.
    std::optional<HandOverResult> another_instance;
};

// Takes the lock in `folder` (the data folder; made when missing), or hands
// `self` to the instance that holds it. When the folder or the lock cannot be
// used, a warning is logged and the launch goes on without the single-instance
// guard (guard null, another_instance none).
Outcome acquire_or_hand_over(const std::filesystem::path& folder, const HandOver& self, const Waits& waits = {});

// The check of a launch that must stay light: when another instance holds the
// lock in `folder`, calls `before_hand_over` (when given), hands `self` over to
// it (as acquire_or_hand_over does) and returns how that went; otherwise makes
// and takes nothing and returns none, leaving the lock to the full start. A
// launch that starts no log of its own passes the set-up of one there, so that
// a hand-over that fails is still written down.
std::optional<HandOverResult> hand_over_if_running(const std::filesystem::path& folder, const HandOver& self,
                                                   const Waits& waits = {},
                                                   const std::function<void()>& before_hand_over = {});

// This process's working directory (empty when unreadable) and `args`.
HandOver this_launch(std::vector<std::string> args_with_program);

}  // namespace larkspin::single_instance
