#pragma once
// A path a command is given: a file or folder it reads, or a place it writes to.
// The interface always sends absolute paths, taken from a file, save or folder
// dialog; a relative one would be resolved against whatever folder the program
// happened to be started in, not the caller's, so it is refused before anything
// is read, written or stored.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::commands {

// `path` as a path when it is absolute; otherwise the error
// "<argument> must be an absolute path, not "<path>"" (`argument` is the
// command's argument name, as the interface sent it).
tl::expected<std::filesystem::path, AppError> caller_path(std::string_view argument, std::string_view path);

// Every path of a list, when all are absolute; otherwise the error above for the
// first that is not, its argument named with its place ("paths[2]").
tl::expected<std::vector<std::filesystem::path>, AppError> caller_paths(std::string_view argument,
                                                                        std::span<const std::string> paths);

}  // namespace larkspin::commands
