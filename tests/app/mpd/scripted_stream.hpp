#pragma once
// A ByteStream that hands out scripted chunks and records every write, so tests
// see exactly how the framing split its answers.
#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "app/mpd/connection/byte_stream.hpp"

namespace larkspin::mpd::connection::test {

// A chunk of bytes, or a stop of the server at that point.
struct ScriptedStop {};
using ScriptedChunk = std::variant<std::string, ScriptedStop>;

class ScriptedStream final : public ByteStream {
public:
    explicit ScriptedStream(std::vector<ScriptedChunk> chunks) : chunks_(chunks.begin(), chunks.end()) {}

    tl::expected<std::size_t, StreamError> read_some(std::span<char> into) override {
        if (chunks_.empty()) return 0;
        if (std::holds_alternative<ScriptedStop>(chunks_.front())) {
            chunks_.pop_front();
            return tl::unexpected(StreamError::stopped());
        }
        std::string& chunk = std::get<std::string>(chunks_.front());
        const std::size_t n = std::min(chunk.size(), into.size());
        chunk.copy(into.data(), n);
        chunk.erase(0, n);
        if (chunk.empty()) chunks_.pop_front();
        return n;
    }

    // Never reports `extra_fd`: scripted runs do not wait on changes.
    tl::expected<Ready, StreamError> wait_readable(int /*extra_fd*/) override {
        if (!chunks_.empty() && std::holds_alternative<ScriptedStop>(chunks_.front())) return Ready::Stopped;
        return Ready::Stream;
    }

    tl::expected<void, StreamError> write_all(std::string_view bytes) override {
        if (writes.size() == failing_write) {
            return tl::unexpected(StreamError::io(std::make_error_code(std::errc::broken_pipe), "write"));
        }
        writes.emplace_back(bytes);
        return {};
    }

    // A client that does not read: a write that must not wait takes nothing.
    tl::expected<std::size_t, StreamError> write_without_waiting(std::string_view bytes) override {
        if (stalled_reader) return 0;
        return ByteStream::write_without_waiting(bytes);
    }

    std::vector<std::string> writes;
    bool stalled_reader = false;
    // The write (counted from 0, the greeting included) that fails as a gone
    // client's would; none by default.
    std::size_t failing_write = static_cast<std::size_t>(-1);

private:
    std::deque<ScriptedChunk> chunks_;
};

}  // namespace larkspin::mpd::connection::test
