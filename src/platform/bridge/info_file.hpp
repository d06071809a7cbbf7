#pragma once
// The file through which `larkspin call` finds the running bridge. It holds the
// token, so it is private to the user: mode 0600 in a 0700 folder owned by the
// user, written atomically, and removed when the bridge stops.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "platform/bridge_client/info_file.hpp"

namespace larkspin::bridge {

// The record and its reader belong to the client side, which `larkspin call` links alone.
using bridge_client::BridgeInfo;
using bridge_client::read_info_file;

tl::expected<void, std::string> write_info_file(const std::filesystem::path& file, const BridgeInfo& info);

// Removes the file only when it still carries `token` (a newer run may own it).
void remove_info_file(const std::filesystem::path& file, std::string_view token);

// A fresh name for a page beside the info file that opens the interface in a
// browser with the token ("open-<process id>-<16 hex digits>.html"); the bridge
// removes its pages when it stops, so only a run that was killed leaves them
// behind, and the id in the name tells a later start whether that run has ended
// (a browser may read the page long after it was handed over).
std::filesystem::path launch_file_path(const std::filesystem::path& info_file);
// The id of the process that wrote a page of that name; none for every other name.
std::optional<pid_t> launch_file_writer(std::string_view name);
// Whether `name` is a page of an earlier version, which named no writer
// ("open-<16 hex digits>.html"); this version never writes one.
bool is_unmarked_launch_file_name(std::string_view name);

// Creates `folder` (and its parents) and makes sure it is a real folder owned by
// this user with mode 0700.
tl::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder);

}  // namespace larkspin::bridge
