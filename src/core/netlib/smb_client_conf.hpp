#pragma once
// The private client configuration of SMB sources that sign in with a user name.
#include <filesystem>
#include <optional>

namespace larkspin::netlib::smb {

// A file holding "client signing = required", written once per process into a
// folder only this user can read and removed at exit. A server that answers a
// wrong password with its guest session cannot sign it, so the session is refused
// instead of being taken silently. None when the file cannot be written.
const std::optional<std::filesystem::path>& signing_client_conf();

}  // namespace larkspin::netlib::smb
