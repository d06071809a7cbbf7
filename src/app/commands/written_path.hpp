#pragma once
// The path a command is told to write to. The interface always sends absolute
// paths, taken from a save or folder dialog; a relative one would be resolved
// against whatever folder the program happened to be started in, so it is
// refused before anything is touched.
#include <filesystem>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::commands {

// `path` as a path when it is absolute; otherwise the error
// "<argument> must be an absolute path, not "<path>"" (`argument` is the
// command's argument name, as the interface sent it).
tl::expected<std::filesystem::path, AppError> written_path(std::string_view argument, std::string_view path);

}  // namespace larkspin::commands
