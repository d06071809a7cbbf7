// The genre view's commands: thin layers over the library module. The
// statements and file work block, so every command runs on the blocking pool.
#include "app/commands/genre/genre_commands.hpp"
#include "app/commands/caller_path.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/dispatch/command_builder.hpp"
#include "app/library/genres/genre_artwork.hpp"
#include "app/library/genres/genres.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

// Forwards genre listing, detail and artwork changes to library::genres, with the injected
// AppState dereferenced for each call. Setting artwork is the one command with a step of its own:
// the file path has to pass caller_path before the library sees it. register_genre_commands shares
// one state descriptor among the registrations and lists the named arguments in parameter order.
auto list_genres(std::shared_ptr<AppState> state, std::optional<std::int64_t> library_id) {
    return library::genres::list_genres(*state, library_id);
}
auto get_genre_detail(std::shared_ptr<AppState> state, std::int64_t genre_id) {
    return library::genres::get_genre_detail(*state, genre_id);
}
auto set_genre_artwork_from_file(std::shared_ptr<AppState> state, std::int64_t genre_id, std::string file_path) {
    // and_then runs the lambda only when the path is accepted; otherwise the error from
    // caller_path becomes the command's result. The lambda runs before this function returns, so
    // capturing the parameters by reference is sound.
    return caller_path("filePath", file_path).and_then([&](const std::filesystem::path&) {
        // The library gets the original string; the checked path is left unnamed because only its
        // success matters.
        return library::genres::set_genre_artwork_from_file(*state, genre_id, file_path);
    });
}
auto clear_genre_artwork(std::shared_ptr<AppState> state, std::int64_t genre_id) {
    return library::genres::clear_genre_artwork(*state, genre_id);
}

}  // namespace

void register_genre_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("list_genres", list_genres, state,
                                     arg<std::optional<std::int64_t>>("libraryId")));
    table.add(async_blocking_command("get_genre_detail", get_genre_detail, state,
                                     arg<std::int64_t>("genreId")));
    // The name filePath is also spelled out in the caller_path call above, so a rename has to
    // touch both.
    table.add(async_blocking_command("set_genre_artwork_from_file", set_genre_artwork_from_file, state,
                                     arg<std::int64_t>("genreId"), arg<std::string>("filePath")));
    table.add(async_blocking_command("clear_genre_artwork", clear_genre_artwork, state,
                                     arg<std::int64_t>("genreId")));
}

}  // namespace larkspin::commands
