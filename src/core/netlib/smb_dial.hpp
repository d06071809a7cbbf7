#pragma once
// Opening the TCP connection to an SMB server within a limit of our own: the
// client library waits a fixed 20 s for it and applies its one time limit to
// every answer after that.
#include <chrono>
#include <string_view>

namespace larkspin::netlib::smb {

// Connects to `endpoint` ("host:port", "[v6]:port"), trying each resolved address
// in turn until one accepts or `limit` runs out, and closes the connection again.
// 0 when one accepted, or when the name does not resolve here (the client then
// resolves it by its own means); else the errno of the last failure (ETIMEDOUT
// when the limit ran out first).
int dial_within(std::string_view endpoint, std::chrono::milliseconds limit);

}  // namespace larkspin::netlib::smb
