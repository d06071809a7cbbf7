#include "app/mpd/connection/command_list.hpp"

#include "app/mpd/connection/line_guard.hpp"
#include "app/mpd/protocol/parse_line.hpp"

namespace larkspin::mpd::connection {

namespace {

enum class CommandListCollected : std::uint8_t { Complete, Abandoned };

tl::expected<CommandListCollected, StreamError> collect_command_list(ConnectionState& state,
                                                                    PendingCommandList& list) {
    while (true) {
        std::string text;
        auto read = next_line(state.reader, state.stream, text);
        if (!read) return tl::unexpected(std::move(read.error()));
        if (!*read || **read == 0) return CommandListCollected::Abandoned;
        // Each line of a list gives the client its time afresh; a client silent
        // in the middle of one meets the limit as any other and its list is dropped.
        state.stream.restart_wait_limit();
        const std::string_view line = strip_line_end(text);
        if (!looks_like_mpd_command(line)) {
            return tl::unexpected(StreamError::invalid_data(std::string(kNotMpdCommandMessage)));
        }
        if (line == kCommandListEnd) return CommandListCollected::Complete;
        switch (list.append(line, **read)) {
            case PendingCommandList::Added::Yes:
                break;
            case PendingCommandList::Added::TooLong:
                return tl::unexpected(StreamError::invalid_data(std::string(kCommandListTooLongMessage)));
            case PendingCommandList::Added::NoMemory:
                return tl::unexpected(StreamError::io(std::make_error_code(std::errc::not_enough_memory),
                                                      std::string(kCommandListNoMemoryMessage)));
        }
    }
}

// Runs the collected lines in order; blank lines are skipped and not counted.
tl::expected<void, StreamError> run_collected(bool ok_mode, ConnectionState& state, const PendingCommandList& list) {
    // One answer for the whole list: small lists go out in one write, long ones in
    // pieces as their commands produce them.
    AnswerWriter out(&state.stream);
    std::uint32_t index = 0;
    bool ended = false;
    list.for_each_line([&](std::string_view line) {
        auto command = protocol::parse_line(line);
        if (!command) return true;
        auto result = state.hooks.execute(*command, state.authorised, out);
        if (!result) {
            AckError error = std::move(result.error());
            error.list_index = index;
            out.text() += ack_line(error);
            ended = true;
            return false;
        }
        out.text() += format_pairs(*result);
        if (ok_mode) out.text() += "list_OK\n";
        // Between commands nothing is held open: a client that reads slowly may
        // hold the list up here, but never make it keep an endless answer.
        out.send_full_piece(kMaxHeldAnswerBytes);
        ++index;
        ended = out.failed();  // the client is gone: run no more
        return !ended;
    });
    if (!ended) out.text() += "OK\n";
    return out.finish();
}

}  // namespace

tl::expected<void, StreamError> run_command_list(bool ok_mode, ConnectionState& state) {
    PendingCommandList& list = state.pending_list;
    auto collected = collect_command_list(state, list);
    tl::expected<void, StreamError> result;
    if (!collected) {
        result = tl::unexpected(std::move(collected.error()));
    } else if (*collected == CommandListCollected::Complete) {
        result = run_collected(ok_mode, state, list);
    }
    list.clear();
    return result;
}

}  // namespace larkspin::mpd::connection
