// The lyrics options with their own commands.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/lyrics/settings.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

namespace settings = lyrics::lyrics_settings;

// The destination pair works on the app pool, which is passed straight on with no error branch.
// The translation pair below must first obtain a profile pool, and that can fail.
tl::expected<std::string, AppError> set_lyrics_default_destination(std::shared_ptr<AppState> state,
                                                                   std::string destination) {
    return settings::set_default_destination(state->app_pool(), destination);
}

tl::expected<std::string, AppError> get_lyrics_default_destination(std::shared_ptr<AppState> state) {
    return settings::get_default_destination(state->app_pool());
}



// An absent language is passed on as it is rather than turned into an empty string, so the
// settings module can tell the two apart.
tl::expected<std::optional<std::string>, AppError> set_lyrics_translation_lang(std::shared_ptr<AppState> state,
                                                                               std::optional<std::string> lang) {
    auto pool = state->profile_pool();
    // Ends the command before any setting is touched, with the pool's error as the answer.
    if (!pool) return tl::unexpected(std::move(pool.error()));
    return settings::set_translation_lang(**pool, lang);
}

// There are three outcomes: an error, a success holding a language, and a success holding nothing.
// Callers must not take the last for a failure.
tl::expected<std::optional<std::string>, AppError> get_lyrics_translation_lang(std::shared_ptr<AppState> state) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    return settings::read_translation_lang(**pool);
}

}  // namespace

void register_lyrics_settings_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Settings rows: blocking pool.
    table.add(async_blocking_command("set_lyrics_default_destination", set_lyrics_default_destination,
                                     inject<AppState>("state"), arg<std::string>("destination")));
    table.add(async_blocking_command("get_lyrics_default_destination", get_lyrics_default_destination,
                                     inject<AppState>("state")));
    // The argument is read as an optional to match the setter's parameter type, so an absent
    // language can reach the body.
    table.add(async_blocking_command("set_lyrics_translation_lang", set_lyrics_translation_lang,
                                     inject<AppState>("state"), arg<std::optional<std::string>>("lang")));
    table.add(
        async_blocking_command("get_lyrics_translation_lang", get_lyrics_translation_lang, inject<AppState>("state")));
}

}  // namespace larkspin::commands
