/*
 * Turns an AppError into its two texts: to_string gives the display sentence and debug the
 * diagnostic form for logs. Both visit the same variant with one handler per alternative, so a new
 * alternative does not compile until each of them handles it. The word and name helpers at the top
 * serve these handlers, and one table indexed by ErrorCode gives coded errors their translation
 * key and diagnostic name. The constructors only wrap a lower layer's error in its alternative.
 */
#include "app/base/error.hpp"

#include <fmt/format.h>

#include "core/base/overloaded.hpp"

#include <array>

namespace larkspin {

namespace {

// The two spellings of one ErrorCode: the snake_case key the interface translates, and the
// enumerator's name as debug prints it.
struct CodeNames {
    std::string_view key;
    std::string_view name;
};

// Indexed by the numeric value of ErrorCode, so the rows must stand in the order of the
// enumerators: OfflineServerSignIn is 9 and its row is the tenth. A swapped row would compile and
// give the wrong key. A code added to the enum needs its row at the same place and the array size
// raised. With the size raised but no row, the last entry would be empty texts.
constexpr std::array<CodeNames, 19> kCodeNames{{
    {"offline", "Offline"},
    {"offline_plugin_store", "OfflinePluginStore"},
    {"offline_plugin_install", "OfflinePluginInstall"},
    {"offline_enrichment", "OfflineEnrichment"},
    {"offline_tag_fetch", "OfflineTagFetch"},
    {"offline_musicbrainz", "OfflineMusicbrainz"},
    {"offline_lastfm", "OfflineLastfm"},
    {"offline_listenbrainz", "OfflineListenbrainz"},
    {"offline_radio_catalogue", "OfflineRadioCatalogue"},
    {"offline_server_sign_in", "OfflineServerSignIn"},
    {"offline_server", "OfflineServer"},
    {"listenbrainz_token_empty", "ListenbrainzTokenEmpty"},
    {"listenbrainz_token_rejected", "ListenbrainzTokenRejected"},
    {"unsupported_image", "UnsupportedImage"},
    {"image_file_empty", "ImageFileEmpty"},
    {"unsupported_video", "UnsupportedVideo"},
    {"file_too_large", "FileTooLarge"},
    {"network_track_not_cached", "NetworkTrackNotCached"},
    {"generated_playlist_cover", "GeneratedPlaylistCover"},
}};

// The verb phrase in the middle of the FolderOverlap sentence. It describes the chosen folder
// relative to the library folder already there, so Inside reads "the folder is inside the library
// folder /music".
std::string_view relation_word(FolderRelation r) {
    switch (r) {
        case FolderRelation::Same: return "is";
        case FolderRelation::Inside: return "is inside";
        case FolderRelation::Contains: return "contains";
    }
    // Reached only by a value that is no enumerator. The switch has no default, which lets a
    // compiler warn when a new relation is left out. The two functions below are built the same
    // way.
    return "is";
}

std::string_view relation_name(FolderRelation r) {
    switch (r) {
        case FolderRelation::Same: return "Same";
        case FolderRelation::Inside: return "Inside";
        case FolderRelation::Contains: return "Contains";
    }
    return "Same";
}

std::string_view refusal_name(ExclusiveRefusal r) {
    switch (r) {
        case ExclusiveRefusal::Busy: return "Busy";
        case ExclusiveRefusal::NotAllowed: return "NotAllowed";
        case ExclusiveRefusal::Format: return "Format";
        case ExclusiveRefusal::Unknown: return "Unknown";
    }
    return "Unknown";
}

}  // namespace

std::string_view schema_scope_subject(SchemaScope scope) {
    return scope == SchemaScope::App ? "Larkspin's application database" : "This profile's library";
}

std::string_view schema_scope_name(SchemaScope scope) { return scope == SchemaScope::App ? "App" : "Profile"; }

// The bounds-checked at() throws std::out_of_range for a value beyond the table, such as an
// integer cast to ErrorCode, instead of reading past its end.
std::string_view error_code_key(ErrorCode code) { return kCodeNames.at(static_cast<std::size_t>(code)).key; }

std::string_view error_code_name(ErrorCode code) { return kCodeNames.at(static_cast<std::size_t>(code)).name; }

// The base of the other conversions: an alternative without a constructor of its own, such as
// MissingAppDataDir, converts to Variant first and enters here.
AppError::AppError(Variant v) : value_(std::move(v)) {}
AppError::AppError(CoreError e) : value_(Core{std::move(e)}) {}
AppError::AppError(DatabaseError e) : value_(Database{std::move(e)}) {}
AppError::AppError(IoError e) : value_(Io{std::move(e)}) {}
AppError::AppError(MigrationError e) : value_(Migration{std::move(e)}) {}
AppError::AppError(FrameworkError e) : value_(Framework{std::move(e)}) {}
AppError::AppError(ZipError e) : value_(Zip{std::move(e)}) {}
AppError::AppError(const AppError& other) = default;
AppError::AppError(AppError&& other) noexcept = default;
AppError& AppError::operator=(const AppError& other) = default;
AppError& AppError::operator=(AppError&& other) noexcept = default;
AppError::~AppError() = default;

AppError AppError::other(std::string message) { return AppError(Other{std::move(message)}); }

AppError AppError::coded(ErrorCode code, std::string message) {
    return AppError(Shown{code, std::move(message), {}});
}

// Works on a temporary and moves it out again, so calls chain directly after coded(). Parameters
// keep the order of the calls, and a repeated key is appended, not replaced. Only a view of the
// key is stored, so its text must outlive the error, as a string literal does; the value is owned.
AppError AppError::with_param(std::string_view key, std::string value) && {
    if (auto* shown = std::get_if<Shown>(&value_)) shown->params.emplace_back(key, std::move(value));
    return std::move(*this);
}

// A wrapped error shows its own message behind a short prefix naming the layer, while Core, Shown
// and Other bring their whole sentence themselves. Details meant for diagnosis are left to debug:
// the installed_on of a newer schema, the reason of an exclusive refusal and the code and
// parameters of a Shown error do not appear here.
std::string AppError::to_string() const {
    return std::visit(
        Overloaded{
            [](const Core& e) { return e.error.to_string(); },
            [](const Database& e) { return "database error: " + e.error.message; },
            [](const Migration& e) { return "migration error: " + e.error.message; },
            [](const SchemaFromTheFuture& e) {
                return fmt::format("{} was written by a newer version of Larkspin (database schema {})",
                                   schema_scope_subject(e.scope), e.version);
            },
            [](const SchemaWrittenElsewhere& e) {
                return fmt::format(
                    "{} was written by a different build of Larkspin (migration {} does not match)",
                    schema_scope_subject(e.scope), e.version);
            },
            [](const PreMigrationBackupDeclined& e) {
                return fmt::format(
                    "{} was not updated: no backup of it could be made first, so it was left as it was",
                    schema_scope_subject(e.scope));
            },
            [](const Io& e) { return "io error: " + e.error.message; },
            [](const Framework& e) { return "framework error: " + e.error.message; },
            [](const ProfileNotFound& e) { return fmt::format("profile not found: id={}", e.id); },
            [](const NoActiveProfile&) { return std::string("no profile is currently active"); },
            [](const ProfileChanged& e) {
                // The active id in its diagnostic form: Some(<id>) or None.
                const std::string active = e.active ? fmt::format("Some({})", *e.active) : std::string("None");
                // With 3 expected and 5 active this reads "active profile changed (expected id=3,
                // active id=Some(5))"; with no active profile it ends in "active id=None)".
                return fmt::format("active profile changed (expected id={}, active id={})", e.expected, active);
            },
            [](const MissingAppDataDir&) { return std::string("app data directory is unavailable"); },
            [](const Audio& e) { return "audio error: " + e.message; },
            [](const ExclusiveRefused& e) { return "audio error: " + e.detail; },
            [](const Zip& e) { return "zip error: " + e.error.message; },
            [](const FileChangedOnDisk&) {
                return std::string("the file changed on disk since the editor opened it");
            },
            [](const FolderOverlap& e) {
                return fmt::format("the folder {} the library folder {}", relation_word(e.relation), e.existing);
            },
            [](const FolderUnreachable& e) {
                return fmt::format("the library folder {} cannot be read: {}", e.path, e.reason);
            },
            [](const RemoteRefreshRejected& e) {
                return fmt::format("token refresh rejected with status {}", e.status);
            },
            [](const RemoteRefreshUnanswered& e) { return "token refresh failed: " + e.message; },
            [](const Shown& e) { return e.message; },
            [](const Other& e) { return e.message; },
        },
        value_);
}

// Names the alternative and then its fields. Free texts go through debug_quote, so that they stay
// distinct from the structure around them, while numbers and enumerator names are printed bare.
// The doubled braces in the format strings are fmt's escape for one literal brace.
std::string AppError::debug() const {
    return std::visit(
        Overloaded{
            [](const Core& e) { return fmt::format("Core({})", e.error.debug()); },
            [](const Database& e) { return fmt::format("Database({})", debug_quote(e.error.message)); },
            [](const Migration& e) { return fmt::format("Migration({})", debug_quote(e.error.message)); },
            [](const SchemaFromTheFuture& e) {
                // Both the scope's short name and installed_on appear here, so a log line tells
                // the App database from a Profile one without the wording made for users.
                return fmt::format("SchemaFromTheFuture {{ scope: {}, version: {}, installed_on: {} }}",
                                   schema_scope_name(e.scope), e.version,
                                   debug_optional(e.installed_on));
            },
            [](const SchemaWrittenElsewhere& e) {
                return fmt::format("SchemaWrittenElsewhere {{ scope: {}, version: {} }}", schema_scope_name(e.scope),
                                   e.version);
            },
            [](const PreMigrationBackupDeclined& e) {
                return fmt::format("PreMigrationBackupDeclined {{ scope: {} }}", schema_scope_name(e.scope));
            },
            [](const Io& e) { return fmt::format("Io({})", debug_quote(e.error.described())); },
            [](const Framework& e) { return fmt::format("Framework({})", debug_quote(e.error.message)); },
            [](const ProfileNotFound& e) { return fmt::format("ProfileNotFound({})", e.id); },
            [](const NoActiveProfile&) { return std::string("NoActiveProfile"); },
            [](const ProfileChanged& e) {
                return fmt::format("ProfileChanged {{ expected: {}, active: {} }}", e.expected,
                                   debug_optional(e.active));
            },
            [](const MissingAppDataDir&) { return std::string("MissingAppDataDir"); },
            [](const Audio& e) { return fmt::format("Audio({})", debug_quote(e.message)); },
            [](const ExclusiveRefused& e) {
                return fmt::format("ExclusiveRefused {{ reason: {}, detail: {} }}", refusal_name(e.reason),
                                   debug_quote(e.detail));
            },
            [](const Zip& e) { return fmt::format("Zip({})", debug_quote(e.error.message)); },
            [](const FileChangedOnDisk&) { return std::string("FileChangedOnDisk"); },
            [](const FolderOverlap& e) {
                return fmt::format("FolderOverlap {{ relation: {}, existing: {} }}", relation_name(e.relation),
                                   debug_quote(e.existing));
            },
            [](const FolderUnreachable& e) {
                return fmt::format("FolderUnreachable {{ path: {}, reason: {} }}", debug_quote(e.path),
                                   debug_quote(e.reason));
            },
            [](const RemoteRefreshRejected& e) { return fmt::format("RemoteRefreshRejected({})", e.status); },
            [](const RemoteRefreshUnanswered& e) {
                return fmt::format("RemoteRefreshUnanswered({})", debug_quote(e.message));
            },
            [](const Shown& e) {
                // Builds the list by hand as pairs in insertion order: two parameters give [("a",
                // "1"), ("b", "2")], and none gives [].
                std::string params = "[";
                for (std::size_t i = 0; i < e.params.size(); ++i) {
                    if (i) params += ", ";
                    params += fmt::format("({}, {})", debug_quote(e.params[i].first), debug_quote(e.params[i].second));
                }
                params += "]";
                return fmt::format("Shown {{ kind: {}, message: {}, params: {} }}", error_code_name(e.kind),
                                   debug_quote(e.message), params);
            },
            [](const Other& e) { return fmt::format("Other({})", debug_quote(e.message)); },
        },
        value_);
}

// Looks in the two places where a database failure is held directly: the Database alternative, and
// a core error whose own variant holds one. The cause inside a Migration error is not consulted,
// so that error answers null. The result points into `error`, so it is valid only while that
// object lives and is not assigned to.
const DatabaseError* database_failure(const AppError& error) {
    if (const auto* database = error.as<AppError::Database>()) return &database->error;
    if (const auto* core = error.as<AppError::Core>()) {
        if (const auto* database = std::get_if<CoreError::Database>(&core->error.value())) return &database->error;
    }
    return nullptr;
}

// One place for both code and sentence, so that each import path reports the same key to the
// interface and the same text to the logs.
AppError unsupported_image_error() {
    return AppError::coded(ErrorCode::UnsupportedImage, "unsupported image format (expected jpg/png/webp)");
}

}  // namespace larkspin
