/*
 * Checks path text by its form alone, without touching the disk; the list version puts each item
 * through the single check and stops at the first refusal.
 */
#include "app/commands/caller_path.hpp"

namespace larkspin::commands {

tl::expected<std::filesystem::path, AppError> caller_path(std::string_view argument, std::string_view path) {
    std::filesystem::path given{std::string(path)};
    // An empty path is not absolute, so it is refused too.
    if (given.is_absolute()) return given;
    return tl::unexpected(
        AppError::other(std::string(argument) + " must be an absolute path, not \"" + std::string(path) + "\""));
}

tl::expected<std::vector<std::filesystem::path>, AppError> caller_paths(std::string_view argument,
                                                                        std::span<const std::string> paths) {
    std::vector<std::filesystem::path> given;
    given.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        auto one = caller_path(std::string(argument) + "[" + std::to_string(i) + "]", paths[i]);
        if (!one) return tl::unexpected(std::move(one.error()));
        given.push_back(std::move(*one));
    }
    // An empty list succeeds with an empty result.
    return given;
}

}  // namespace larkspin::commands
