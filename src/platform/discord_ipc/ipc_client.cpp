/*
 * Runs a session with Discord as strict request and answer over one blocking socket. Connecting
 * opens the socket, sends the handshake and waits for the reply; setting or clearing the activity
 * then builds a JSON command, sends it as a frame and blocks until the next frame that is not a
 * ping. That frame is checked for a refusal, whose text becomes the error returned. The socket is
 * shared by all these steps without a lock in this code, so calls must not overlap.
 */
#include "platform/discord_ipc/ipc_client.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/wire/codec.hpp"
#include "core/wire/value.hpp"
#include "platform/discord_ipc/ipc_socket.hpp"

namespace larkspin::discord_ipc {
namespace {

// A frame larger than this is no answer of Discord's.
constexpr std::uint32_t kMaxFrame = 1u << 20;

struct Handshake {
    int v = 1;
    std::string client_id;
};
// With no activity the key is left out of the JSON altogether, so a clearing command carries just
// the pid in its args.
struct ActivityArgs {
    std::int64_t pid = 0;
    std::optional<Activity> activity;
};
struct ActivityCommand {
    std::string cmd = "SET_ACTIVITY";
    ActivityArgs args;
    std::string nonce;
};

constexpr auto describe(wire::Tag<Handshake>) {
    return wire::record<Handshake>("Handshake", wire::field("v", &Handshake::v),
                                   wire::field("client_id", &Handshake::client_id));
}
constexpr auto describe(wire::Tag<ActivityArgs>) {
    return wire::record<ActivityArgs>("ActivityArgs", wire::field("pid", &ActivityArgs::pid),
                                      wire::field("activity", &ActivityArgs::activity).omitted_if_absent());
}
constexpr auto describe(wire::Tag<ActivityCommand>) {
    return wire::record<ActivityCommand>("ActivityCommand", wire::field("cmd", &ActivityCommand::cmd),
                                         wire::field("args", &ActivityCommand::args),
                                         wire::field("nonce", &ActivityCommand::nonce));
}

// Shifting out the lowest byte first fixes the order whatever the machine's own: 258 becomes the
// bytes 02 01 00 00.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Takes unsigned bytes because a plain char of 0x80 or more could be negative and would spread
// ones over the higher bits. Each byte is widened before its shift, so the top one does not
// overflow an int.
std::uint32_t get_u32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A stream socket may hand over a frame in pieces, so this loops until n bytes are in. Zero bytes
// wanted succeeds without touching the socket, which is how an empty body passes. A receive
// timeout set on the socket surfaces here as an error, not as a retry.
tl::expected<void, std::string> read_exact(int fd, char* out, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::recv(fd, out, n, 0);
        if (got == 0) return tl::unexpected(std::string("Discord closed the connection"));
        if (got < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(std::string("reading from Discord: ") + std::strerror(errno));
        }
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    return {};
}

// The message of an ERROR answer, or of a close frame; none for any other answer.
std::optional<std::string> refusal(Opcode op, const std::string& json) {
    const auto value = wire::Value::parse(json);
    // A close frame is a refusal even when its body does not parse or has no message; a fixed text
    // then stands in.
    if (op == Opcode::Close) {
        const auto* message = value ? (*value)["message"].if_string() : nullptr;
        return message ? *message : std::string("Discord closed the session");
    }
    // For other opcodes just an "evt" that is exactly the string "ERROR" counts; a body that is
    // not JSON, or has no such field, passes as accepted.
    if (!value || (*value)["evt"].if_string() == nullptr || *(*value)["evt"].if_string() != "ERROR")
        return std::nullopt;
    const auto* message = (*value)["data"]["message"].if_string();
    return message ? *message : std::string("Discord refused the command");
}

}  // namespace

// The length counts the JSON alone, not the 8 header bytes: a Close with "{}" is 10 bytes, 02 00
// 00 00, 02 00 00 00, then the two characters.
std::string encode_frame(Opcode op, std::string_view json) {
    std::string out;
    out.reserve(8 + json.size());
    put_u32(out, static_cast<std::uint32_t>(op));
    put_u32(out, static_cast<std::uint32_t>(json.size()));
    out.append(json);
    return out;
}

IpcClient::IpcClient(std::string application_id, std::optional<std::vector<std::filesystem::path>> candidates)
    : application_id_(std::move(application_id)), candidates_(std::move(candidates)) {}

tl::expected<void, std::string> IpcClient::send(Opcode op, std::string_view json) {
    const std::string frame = encode_frame(op, json);
    std::size_t sent = 0;
    while (sent < frame.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; without it the
        // SIGPIPE would by default end the process. A short write resumes at `sent`.
        const ssize_t n = ::send(socket_.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(std::string("writing to Discord: ") + std::strerror(errno));
        }
        sent += static_cast<std::size_t>(n);
    }
    return {};
}

tl::expected<std::pair<Opcode, std::string>, std::string> IpcClient::receive() {
    for (;;) {
        std::array<char, 8> header{};
        if (auto r = read_exact(socket_.get(), header.data(), header.size()); !r) return tl::unexpected(r.error());
        const auto* bytes = reinterpret_cast<const unsigned char*>(header.data());
        const auto op = static_cast<Opcode>(get_u32(bytes));
        const std::uint32_t length = get_u32(bytes + 4);
        // Checked before the body is allocated, since the length comes from the peer and could ask
        // for almost 4 GiB.
        if (length > kMaxFrame) return tl::unexpected(std::string("Discord sent an oversized frame"));
        std::string body(length, '\0');
        if (auto r = read_exact(socket_.get(), body.data(), length); !r) return tl::unexpected(r.error());
        // The pong returns the ping's body unchanged, and the loop goes on to the frame the caller
        // is waiting for.
        if (op == Opcode::Ping) {
            if (auto r = send(Opcode::Pong, body); !r) return tl::unexpected(r.error());
            continue;
        }
        return std::pair{op, std::move(body)};
    }
}

tl::expected<void, std::string> IpcClient::connect() {
    // A list given at construction is used even if empty; without one the environment is read anew
    // at each connect.
    auto fd = open_ipc_socket(candidates_ ? *candidates_ : socket_candidates(environment_folders()));
    if (!fd) return tl::unexpected(fd.error());
    // Stored before the handshake because send and receive work on the member. Each failure below
    // resets it, so a later command reports "not connected" and does not use a half-opened
    // session.
    socket_ = std::move(*fd);
    if (auto sent = send(Opcode::Handshake, wire::to_json(Handshake{1, application_id_})); !sent) {
        socket_.reset();
        return sent;
    }
    auto ready = receive();
    if (!ready) {
        socket_.reset();
        return tl::unexpected(ready.error());
    }
    if (auto refused = refusal(ready->first, ready->second)) {
        socket_.reset();
        return tl::unexpected(*refused);
    }
    return {};
}

tl::expected<void, std::string> IpcClient::command(const std::string& json) {
    if (!socket_) return tl::unexpected(std::string("not connected to Discord"));
    if (auto sent = send(Opcode::Frame, json); !sent) return sent;
    auto answer = receive();
    if (!answer) return tl::unexpected(answer.error());
    if (auto refused = refusal(answer->first, answer->second)) return tl::unexpected(*refused);
    return {};
}

tl::expected<void, std::string> IpcClient::set_activity(const Activity& activity) {
    ActivityCommand c;
    c.args = {static_cast<std::int64_t>(::getpid()), activity};
    // Set and clear draw on the same counter, so no two commands of this client share a nonce; the
    // first is "1".
    c.nonce = std::to_string(++nonce_);
    return command(wire::to_json(c));
}

tl::expected<void, std::string> IpcClient::clear_activity() {
    ActivityCommand c;
    c.args = {static_cast<std::int64_t>(::getpid()), std::nullopt};
    c.nonce = std::to_string(++nonce_);
    return command(wire::to_json(c));
}

// Does nothing when not connected, so it can be called twice. No answer is awaited, and the socket
// is dropped even if the close frame could not be sent.
tl::expected<void, std::string> IpcClient::close() {
    if (!socket_) return {};
    auto sent = send(Opcode::Close, "{}");
    socket_.reset();
    return sent;
}

}  // namespace larkspin::discord_ipc
