#pragma once
// One call of a named command as the bridge delivers it to the dispatcher.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace larkspin::framework {

struct AppHandle;

// A call whose body was sent as raw bytes instead of JSON arguments.
struct RawBody {
    std::string bytes;
};

// The answer of one call: a success body (JSON text of the value) or an error
// value (JSON text: a string, or an object for coded errors).
struct Reply {
    bool ok = true;
    std::string json;
};

// Answers a call exactly once, from any thread. Answering twice is a programming
// error; the second answer is dropped. Dropping an unanswered handle answers
// nothing: the bridge then reports the call as lost.
class ReplyHandle {
public:
    ReplyHandle() = default;
    explicit ReplyHandle(std::function<void(Reply)> sink) : sink_(std::move(sink)) {}

    void succeed(std::string json) { send(Reply{true, std::move(json)}); }
    void fail(std::string json) { send(Reply{false, std::move(json)}); }
    void send(Reply reply) {
        if (auto sink = std::exchange(sink_, nullptr)) sink(std::move(reply));
    }
    bool answered() const { return !sink_; }

private:
    std::function<void(Reply)> sink_;
};

struct CommandCall {
    std::string name;
    // JSON text of the arguments (normally an object), or a raw byte body.
    std::variant<std::string, RawBody> payload;
    // The calling window's application handle: events, managed state, windows.
    std::shared_ptr<AppHandle> app;
    ReplyHandle reply;
    // The label of the calling window.
    std::string window = "main";
};

// The installed command handler: true when the name is known (the call is then
// answered by its handler), false when unknown (the call is released unanswered
// and the caller answers "Command <name> not found").
using InvokeHandler = std::function<bool(CommandCall&&)>;

}  // namespace larkspin::framework
