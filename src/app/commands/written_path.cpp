/*
 * Accepts a path by its form alone: the file system is not consulted, an empty path is refused,
 * and an accepted one comes back unnormalised.
 */
#include "app/commands/written_path.hpp"

#include <string>

namespace larkspin::commands {

tl::expected<std::filesystem::path, AppError> written_path(std::string_view argument, std::string_view path) {
    std::filesystem::path given{std::string(path)};
    if (given.is_absolute()) return given;
    return tl::unexpected(
        AppError::other(std::string(argument) + " must be an absolute path, not \"" + std::string(path) + "\""));
}

}  // namespace larkspin::commands
