/*
 * A loop takes one line per step and sends it to a command list, an idle wait or a single command.
 * All three work on one ConnectionState, so the stream, the reader and the authorised flag carry
 * over from line to line. A step yields Continue, End or a stream error: serve turns End into
 * success and hands an error to its caller.
 */
#include "app/mpd/connection/serve.hpp"

#include "app/mpd/connection/command_list.hpp"
#include "app/mpd/connection/line_guard.hpp"
#include "app/mpd/protocol/parse_line.hpp"

namespace larkspin::mpd::connection {

namespace {

enum class ServeStep : std::uint8_t { Continue, End };

tl::expected<ServeStep, StreamError> answer_idle(ConnectionState& state, const protocol::Idle& idle) {
    if (!state.authorised) {
        // A refused idle costs the client only an ACK; the connection goes on with the next line.
        auto written = write_ack(state.stream, not_permitted("idle"));
        if (!written) return tl::unexpected(std::move(written.error()));
        return ServeStep::Continue;
    }
    auto ended = state.hooks.idle(idle, state.reader, state.stream);
    if (!ended) return tl::unexpected(std::move(ended.error()));
    // Any end other than Answered closes the connection, but as a success.
    return *ended == IdleEnd::Answered ? ServeStep::Continue : ServeStep::End;
}

tl::expected<ServeStep, StreamError> answer_command(ConnectionState& state, const protocol::MpdCommand& command) {
    // Close runs and is answered like any other command; End is returned only after its answer was
    // written.
    const bool close_after = std::holds_alternative<protocol::Close>(command);
    AnswerWriter out(&state.stream);
    auto result = state.hooks.execute(command, state.authorised, out);
    // The answer's last piece (or an ACK), then for success the closing "OK" as a
    // write of its own.
    out.text() += result ? format_pairs(*result) : ack_line(result.error());
    // Follows announces the "OK" written next. After an ACK nothing follows, so None.
    auto written = out.finish(result ? AnswerWriter::NextWrite::Follows : AnswerWriter::NextWrite::None);
    // Skipped when the first write failed, so that the first error is the one returned.
    if (written && result) written = state.stream.write_all("OK\n");
    if (!written) return tl::unexpected(std::move(written.error()));
    return close_after ? ServeStep::End : ServeStep::Continue;
}

// The client's time runs from the moment the server waits for its line, and
// afresh from each line it sends (for its answer to leave).
tl::expected<ServeStep, StreamError> serve_one_line(ConnectionState& state) {
    std::string text;
    state.stream.restart_wait_limit();
    auto read = next_line(state.reader, state.stream, text);
    if (!read) return tl::unexpected(std::move(read.error()));
    // No result and a read of zero bytes both end the connection without an error.
    if (!*read || **read == 0) return ServeStep::End;
    state.stream.restart_wait_limit();

    const std::string_view line = strip_line_end(text);
    // Checked before the line is parsed or starts a list: a failing line gets no ACK, the error
    // ends the connection.
    if (!looks_like_mpd_command(line)) {
        return tl::unexpected(StreamError::invalid_data(std::string(kNotMpdCommandMessage)));
    }
    if (line == kCommandListOkBegin || line == kCommandListBegin) {
        auto ran = run_command_list(line == kCommandListOkBegin, state);
        if (!ran) return tl::unexpected(std::move(ran.error()));
        return ServeStep::Continue;
    }
    const auto command = protocol::parse_line(line);
    // A line that parses to no command gets no answer at all.
    if (!command) return ServeStep::Continue;
    if (const auto* idle = std::get_if<protocol::Idle>(&*command)) return answer_idle(state, *idle);
    return answer_command(state, *command);
}

}  // namespace

tl::expected<void, StreamError> write_ack(ByteStream& stream, const AckError& error) {
    return stream.write_all(ack_line(error));
}

tl::expected<void, StreamError> serve(ByteStream& stream, bool password_set, const ConnectionHooks& hooks) {
    ConnectionState state{stream, hooks, !password_set, {}};
    if (auto greeted = stream.write_all(kGreeting); !greeted) return greeted;
    while (true) {
        auto step = serve_one_line(state);
        if (!step) return tl::unexpected(std::move(step.error()));
        if (*step == ServeStep::End) return {};
    }
}

}  // namespace larkspin::mpd::connection
