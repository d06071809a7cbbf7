/*
 * Cuts the byte stream into lines by moving bytes from the fixed buffer to the pending text until
 * a line feed or the end of the stream, then decodes the line in one go. Decoding waits for the
 * whole line so that a character split between two reads is not taken for invalid bytes. read_line
 * repeats read_line_step until it gives a count, and next_line turns a stop into an empty result.
 */
#include "app/mpd/connection/line_reader.hpp"

#include <algorithm>

#include "core/base/utf8.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/text/fold.hpp"

namespace larkspin::mpd::connection {

namespace {

void append_lossy_utf8(std::string& out, std::string_view bytes) {
    if (base::is_valid_utf8(bytes)) {
        out += bytes;
        return;
    }
    std::size_t pos = 0;
    while (pos < bytes.size()) base::append_utf8(out, text::next_code_point(bytes, pos));
}

}  // namespace

tl::expected<std::size_t, StreamError> LineReader::read_line(ByteStream& stream, std::string& line) {
    while (true) {
        auto step = read_line_step(stream, line);
        if (!step) return tl::unexpected(std::move(step.error()));
        if (*step) return **step;
    }
}

tl::expected<std::optional<std::size_t>, StreamError> LineReader::read_line_step(ByteStream& stream,
                                                                                 std::string& line) {
    if (begin_ == end_) {
        auto got = stream.read_some(buffer_);
        if (!got) return tl::unexpected(std::move(got.error()));
        // Text left without a line feed still comes out as a last line; with nothing pending the
        // count is 0, which callers take as the end.
        if (*got == 0) return finish_line(line);
        begin_ = 0;
        end_ = *got;
    }
    const char* first = buffer_.data() + begin_;
    const char* last = buffer_.data() + end_;
    const char* feed = std::find(first, last, '\n');
    if (feed != last) {
        pending_.append(first, feed + 1);
        // What follows the feed stays buffered: if "ping\nstatus" arrives in one read, this call
        // consumes 5 bytes and "status" waits for the next.
        begin_ += static_cast<std::size_t>(feed + 1 - first);
        return finish_line(line);
    }
    pending_.append(first, last);
    begin_ = end_;
    if (pending_.size() > kMaxPendingLineBytes) {
        return tl::unexpected(StreamError::invalid_data(std::string(kLineTooLongMessage)));
    }
    return std::nullopt;
}

std::size_t LineReader::finish_line(std::string& line) {
    // Taken before decoding, which can change the length: one invalid byte becomes the three bytes
    // of U+FFFD.
    const std::size_t consumed = pending_.size();
    append_lossy_utf8(line, pending_);
    pending_.clear();
    return consumed;
}

tl::expected<std::optional<std::size_t>, StreamError> next_line(LineReader& reader, ByteStream& stream,
                                                                std::string& line) {
    auto read = reader.read_line(stream, line);
    if (read) return std::optional(*read);
    if (read.error().kind == StreamError::Kind::Stopped) return std::optional<std::size_t>{};
    return tl::unexpected(std::move(read.error()));
}

}  // namespace larkspin::mpd::connection
