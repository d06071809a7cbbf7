/*
 * Loops until a change or a client line ends the wait, and writes the closing answer through one
 * helper. Each round takes queued changes first, then bytes already buffered in the reader, and
 * blocks on the stream and the receiver's descriptor together only when there are neither. A stop
 * or a client line passes the helper an empty change list, while the end of the stream returns
 * without writing.
 */
#include "app/mpd/connection/idle_race.hpp"

#include "app/mpd/idle/idle_wait.hpp"

namespace larkspin::mpd::connection {

namespace {

tl::expected<IdleEnd, StreamError> answer_idle_changes(ByteStream& stream,
                                                       const std::vector<idle::IdleSubsystem>& changed) {
    // The idle is over: its answer, and the client's next line, are timed again.
    stream.restart_wait_limit();
    std::vector<ResponsePair> pairs;
    for (const idle::IdleSubsystem code : changed) pairs.emplace_back("changed", idle::subsystem_name(code));
    auto written = stream.write_all_before_more(format_pairs(pairs));
    if (written) written = stream.write_all("OK\n");
    if (!written) return tl::unexpected(std::move(written.error()));
    return IdleEnd::Answered;
}

}  // namespace

tl::expected<IdleEnd, StreamError> idle_race(const protocol::Idle& idle, LineReader& reader, ByteStream& stream,
                                            idle::ChangeChannel& channel) {
    const auto receiver = channel.subscribe();
    idle::IdleWait wait(idle::idle_filter(idle.subsystems));
    // A client waiting in idle is never closed for its silence.
    stream.lift_wait_limit();
    std::string line;
    while (true) {
        if (auto changed = wait.take_queued(*receiver)) return answer_idle_changes(stream, *changed);
        // Bytes already in the reader's buffer no longer make the socket readable, so waiting here
        // while some are left could leave a line the client has sent unnoticed.
        if (!reader.has_buffered()) {
            auto ready = stream.wait_readable(receiver->notify_fd());
            if (!ready) return tl::unexpected(std::move(ready.error()));
            if (*ready == ByteStream::Ready::Stopped) return answer_idle_changes(stream, {});
            if (*ready == ByteStream::Ready::Extra) continue;
        }
        auto step = reader.read_line_step(stream, line);
        if (!step) {
            if (step.error().kind == StreamError::Kind::Stopped) return answer_idle_changes(stream, {});
            return tl::unexpected(std::move(step.error()));
        }
        // Part of a line does not end the idle: the reader keeps it, and the loop looks for
        // changes again before reading on.
        if (!*step) continue;
        if (**step == 0) return IdleEnd::EndOfStream;
        // Whatever the line says, it only ends the idle.
        return answer_idle_changes(stream, {});
    }
}

}  // namespace larkspin::mpd::connection
