#pragma once
// Turning the interface's description of a source into a NetworkSource, and the
// connection test that "network_source_test" and "network_source_add" run before
// anything is stored. Nothing here touches the store or the registry; every
// failure is a NetError, which the commands answer as a failed ConnectionTest.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/netlib/source_input.hpp"
#include "core/netlib/backend.hpp"

namespace larkspin::netlib {

inline constexpr std::string_view kInvalidFolderPath = "this folder path is not valid";

// Validates and normalises the input under a new random uuid (id 0): the SMB
// server becomes "host:port" and the share loses outer "/" and "\"; the WebDAV
// address becomes its base URL without a trailing "/"; a blank name becomes the
// share, else the endpoint; blank user names and empty passwords become none.
NetResult<NetworkSource> source_from_input(const NetworkSourceInput& input);

// The folder as a path inside the source: trimmed, "\" read as "/", outer "/"
// removed; "" for the top. "this folder path is not valid" for a path that
// could climb out of the source.
NetResult<std::string> normalize_folder_path(std::string_view root);

// Builds the source's transport and, within 20 s together, checks it and lists
// the folder: the number of entries. Offline mode refuses at once. The transport
// is dropped when the test ends (a call still running past the limit keeps it
// until the call returns). Blocks the calling thread.
NetResult<std::uint64_t> test_connection(const NetworkSource& source, std::string_view folder);
// The probe that test_connection runs: offline mode first (nothing is built or
// contacted then), then the transport, then check and listing within the limit
// on a call of their own, whose throw answers "network task: ".
NetResult<std::uint64_t> connection_test_task(const NetworkSource& source, std::string_view folder);

// The interface's record of a test: a success with its count, or the failure's
// code and text.
ConnectionTest connection_test_result(const NetResult<std::uint64_t>& outcome);

// source_from_input, normalize_folder_path and test_connection in that order;
// the first failure ends the test.
ConnectionTest test_input(const NetworkSourceInput& input);

}  // namespace larkspin::netlib
