/*
 * Builds the timeout error from the caller's context: "write" gives "write: the client was silent
 * past the connection timeout", with std::errc::timed_out as its code.
 */
#include "app/mpd/connection/byte_stream.hpp"

namespace larkspin::mpd::connection {

namespace {

constexpr std::string_view kSilentPastTimeoutMessage = ": the client was silent past the connection timeout";

}  // namespace

StreamError StreamError::timed_out(std::string_view context) {
    std::string text(context);
    text += kSilentPastTimeoutMessage;
    return {Kind::TimedOut, std::move(text), std::make_error_code(std::errc::timed_out)};
}

}  // namespace larkspin::mpd::connection
