// The release notes compiled into the program.
#include <optional>
#include <string>
#include <vector>

#include "app/commands/changelog/changelog_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::commands {

namespace {

// The changelog of this release: a JSON array of entries.
constexpr std::string_view kEmbeddedChangelog = "[]";

struct ChangelogEntry {
    std::string hash;
    std::string type;
    std::optional<std::string> scope;  // may be absent in the stored text
    std::string subject;
    bool breaking = false;
    std::string date;
    // The whole text as a JSON array of ChangelogEntry; white space only may follow.
    static tl::expected<std::vector<ChangelogEntry>, std::string> list_from_json(std::string_view text);
};

constexpr auto describe(wire::Tag<ChangelogEntry>) {
    return wire::record<ChangelogEntry>(
        "ChangelogEntry", wire::field("hash", &ChangelogEntry::hash), wire::field("type", &ChangelogEntry::type),
        wire::field("scope", &ChangelogEntry::scope), wire::field("subject", &ChangelogEntry::subject),
        wire::field("breaking", &ChangelogEntry::breaking), wire::field("date", &ChangelogEntry::date));
}

tl::expected<std::vector<ChangelogEntry>, AppError> decode(std::string_view text) {
    auto entries = ChangelogEntry::list_from_json(text);
    if (!entries) return tl::unexpected(AppError::other("decode embedded changelog: " + entries.error()));
    return std::move(*entries);
}

// Answered re-serialised, so the interface gets the normal field order whatever
// the stored text looks like.
tl::expected<std::vector<ChangelogEntry>, AppError> get_changelog() { return decode(kEmbeddedChangelog); }

tl::expected<std::vector<ChangelogEntry>, std::string> ChangelogEntry::list_from_json(std::string_view text) {
    return wire::from_json<std::vector<ChangelogEntry>>(text);
}

}  // namespace

tl::expected<std::string, AppError> normalise_changelog(std::string_view text) {
    auto entries = decode(text);
    if (!entries) return tl::unexpected(entries.error());
    return wire::to_json(*entries);
}

void register_changelog_commands(dispatch::CommandTable& table) {
    table.add(dispatch::async_command("get_changelog", get_changelog));
}

}  // namespace larkspin::commands
