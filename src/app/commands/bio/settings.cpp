// The set_bio_language, get_bio_language, set_bio_source and get_bio_source commands.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/bio/bio_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/scrobbler/integration_settings.hpp"
#include "app/state/app_state.hpp"
#include "platform/credential_store/value_seal.hpp"

namespace larkspin::commands {

namespace {

// Keeps the language and source of artist biographies as text in the application-wide settings,
// not in a profile. The setters reduce unknown input to a default before storing it, so they
// report an error only when the write fails. The getters read through the integration module,
// which shares the setting keys with the setters.
constexpr std::string_view kTheAudioDb = "theaudiodb";

// Fixes the setting type to String for both setters, so the two rows are stored alike.
tl::expected<void, AppError> upsert_string(const AppState& state, std::string_view key, std::string_view value) {
    return preferences::upsert_app_setting(state.app_pool(), key, value, preferences::SettingType::String);
}

tl::expected<void, AppError> set_bio_language(std::shared_ptr<AppState> state, std::string language) {
    // An unrecognised language is stored as "en" and the command still succeeds, so a caller that
    // needs the effective value must read it back.
    return upsert_string(*state, integration::kBioLanguageKey, integration::is_bio_language(language) ? language : "en");
}
tl::expected<std::string, AppError> get_bio_language(std::shared_ptr<AppState> state) {
    return integration::read_bio_language(state->app_pool());
}
tl::expected<void, AppError> set_bio_source(std::shared_ptr<AppState> state, std::string source) {
    // The comparison is exact and case-sensitive: "theaudiodb" is stored as is, while "TheAudioDB"
    // or an empty text becomes "lastfm".
    return upsert_string(*state, integration::kBioSourceKey, source == kTheAudioDb ? kTheAudioDb : "lastfm");
}
tl::expected<std::string, AppError> get_bio_source(std::shared_ptr<AppState> state) {
    auto source = integration::read_bio_source(state->app_pool());
    if (!source) return tl::unexpected(std::move(source.error()));
    // The reader yields a typed source, not the stored text; it is turned back into its text form
    // and copied into a string the answer owns.
    return std::string(integration::bio_source_text(*source));
}

}  // namespace

void register_bio_setting_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("set_bio_language", set_bio_language, inject<AppState>("state"),
                                     arg<std::string>("language")));
    table.add(async_blocking_command("get_bio_language", get_bio_language, inject<AppState>("state")));
    table.add(async_blocking_command("set_bio_source", set_bio_source, inject<AppState>("state"),
                                     arg<std::string>("source")));
    table.add(async_blocking_command("get_bio_source", get_bio_source, inject<AppState>("state")));
}

}  // namespace larkspin::commands
