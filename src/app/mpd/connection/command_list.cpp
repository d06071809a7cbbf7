#include "app/mpd/connection/command_list.hpp"

#include "app/mpd/connection/line_guard.hpp"
#include "app/mpd/protocol/parse_line.hpp"

namespace larkspin::mpd::connection {

namespace {

enum class CommandListCollected : std::uint8_t { Complete, Abandoned };

tl::expected<CommandListCollected, StreamError> collect_command_list(ConnectionState& state,
                                                                    std::vector<protocol::MpdCommand>& commands) {
    std::size_t list_bytes = 0;
    while (true) {
        std::string text;
        auto read = state.reader.read_line(state.stream, text);
        if (!read) {
            if (read.error().kind == StreamError::Kind::Stopped) return CommandListCollected::Abandoned;
            return tl::unexpected(std::move(read.error()));
        }
        if (*read == 0) return CommandListCollected::Abandoned;
        list_bytes += *read;
        if (list_bytes > kMaxCommandListBytes) {
            return tl::unexpected(StreamError::invalid_data(std::string(kCommandListTooLongMessage)));
        }
        const std::string_view line = strip_line_end(text);
        if (!looks_like_mpd_command(line)) {
            return tl::unexpected(StreamError::invalid_data(std::string(kNotMpdCommandMessage)));
        }
        if (line == kCommandListEnd) return CommandListCollected::Complete;
        if (auto command = protocol::parse_line(line)) commands.push_back(std::move(*command));
    }
}

}  // namespace

tl::expected<void, StreamError> run_command_list(bool ok_mode, ConnectionState& state) {
    std::vector<protocol::MpdCommand> commands;
    auto collected = collect_command_list(state, commands);
    if (!collected) return tl::unexpected(std::move(collected.error()));
    if (*collected == CommandListCollected::Abandoned) return {};

    // One answer for the whole list: small lists go out in one write, long ones in
    // pieces as their commands produce them.
    AnswerWriter out(&state.stream);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        auto result = state.hooks.execute(commands[i], state.authorised, out);
        if (!result) {
            AckError error = std::move(result.error());
            error.list_index = static_cast<std::uint32_t>(i);
            out.text() += ack_line(error);
            return out.finish();
        }
        out.text() += format_pairs(*result);
        if (ok_mode) out.text() += "list_OK\n";
        out.send_full_piece();
        if (out.failed()) return out.finish();  // the client is gone: run no more
    }
    out.text() += "OK\n";
    return out.finish();
}

}  // namespace larkspin::mpd::connection
