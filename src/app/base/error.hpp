#pragma once
// The one error type every interface command returns. Its display text is the
// sentence the user sees; the coded variant (`Shown`) reaches the interface as a
// small record whose key the interface translates.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/error.hpp"

namespace larkspin {

enum class SchemaScope : std::uint8_t { App = 0, Profile = 1 };

// "Larkspin's application database" or "This profile's library": how messages name
// the database.
std::string_view schema_scope_subject(SchemaScope scope);
// "App" or "Profile" (log fields and diagnostics).
std::string_view schema_scope_name(SchemaScope scope);
enum class FolderRelation : std::uint8_t { Same = 0, Inside = 1, Contains = 2 };
enum class ExclusiveRefusal : std::uint8_t { Busy = 0, NotAllowed = 1, Format = 2, Unknown = 3 };

// Message keys of coded errors; the interface translates them.
enum class ErrorCode : std::uint8_t {
    Offline = 0,
    OfflinePluginStore,
    OfflinePluginInstall,
    OfflineEnrichment,
    OfflineTagFetch,
    OfflineMusicbrainz,
    OfflineLastfm,
    OfflineListenbrainz,
    OfflineRadioCatalogue,
    OfflineServerSignIn,
    OfflineServer,
    ListenbrainzTokenEmpty,
    ListenbrainzTokenRejected,
    UnsupportedImage,
    ImageFileEmpty,
    UnsupportedVideo,
    FileTooLarge,
    NetworkTrackNotCached,
    GeneratedPlaylistCover,
};

std::string_view error_code_key(ErrorCode code);   // "offline_server_sign_in"
std::string_view error_code_name(ErrorCode code);  // "OfflineServerSignIn" (diagnostics)

// Errors of the migrator, the framework layer and the archive library, carried
// with their own texts.
struct MigrationError {
    std::string message;
    // The database failure behind it, when there was one (a full disk, say).
    std::optional<DatabaseError> cause;
};
struct FrameworkError { std::string message; };
struct ZipError { std::string message; };

class AppError {
public:
    struct Core { CoreError error; };
    struct Database { DatabaseError error; };
    struct Migration { MigrationError error; };
    struct SchemaFromTheFuture { SchemaScope scope; std::int64_t version; std::optional<std::string> installed_on; };
    struct SchemaWrittenElsewhere { SchemaScope scope; std::int64_t version; };
    struct PreMigrationBackupDeclined { SchemaScope scope; };
    struct Io { IoError error; };
    struct Framework { FrameworkError error; };
    struct ProfileNotFound { std::int64_t id; };
    struct NoActiveProfile {};
    struct ProfileChanged { std::int64_t expected; std::optional<std::int64_t> active; };
    struct MissingAppDataDir {};
    struct Audio { std::string message; };
    struct ExclusiveRefused { ExclusiveRefusal reason; std::string detail; };
    struct Zip { ZipError error; };
    struct FileChangedOnDisk {};
    struct FolderOverlap { FolderRelation relation; std::string existing; };
    struct FolderUnreachable { std::string path; std::string reason; };
    struct RemoteRefreshRejected { std::uint16_t status; };
    struct RemoteRefreshUnanswered { std::string message; };
    struct Shown {
        ErrorCode kind;
        std::string message;
        // Keys are fixed texts chosen where the error is raised.
        std::vector<std::pair<std::string_view, std::string>> params;
    };
    struct Other { std::string message; };

    using Variant = std::variant<Core, Database, Migration, SchemaFromTheFuture, SchemaWrittenElsewhere,
                                 PreMigrationBackupDeclined, Io, Framework, ProfileNotFound, NoActiveProfile,
                                 ProfileChanged, MissingAppDataDir, Audio, ExclusiveRefused, Zip,
                                 FileChangedOnDisk, FolderOverlap, FolderUnreachable, RemoteRefreshRejected,
                                 RemoteRefreshUnanswered, Shown, Other>;

    // Every constructor and special member is defined in error.cpp: the variant's
    // copy, move and destroy code is large, and an inline definition had every file
    // that returns an AppError instantiate and optimise it again.
    AppError(Variant v);  // NOLINT: implicit by design
    // Conversions keep the wrapped error's text unchanged.
    AppError(CoreError e);  // NOLINT
    AppError(DatabaseError e);  // NOLINT
    AppError(IoError e);  // NOLINT
    AppError(MigrationError e);  // NOLINT
    AppError(FrameworkError e);  // NOLINT
    AppError(ZipError e);  // NOLINT
    AppError(const AppError& other);
    AppError(AppError&& other) noexcept;
    AppError& operator=(const AppError& other);
    AppError& operator=(AppError&& other) noexcept;
    ~AppError();

    static AppError other(std::string message);
    // A coded error with no parameters yet.
    static AppError coded(ErrorCode code, std::string message);
    // Adds a parameter to a coded error; any other error is returned unchanged.
    AppError with_param(std::string_view key, std::string value) &&;

    const Variant& value() const { return value_; }
    template <class T>
    const T* as() const { return std::get_if<T>(&value_); }

    std::string to_string() const;  // display text
    std::string debug() const;      // diagnostic form for logs

private:
    Variant value_;
};

// The database failure an error carries, as itself or inside a core error;
// null for every other error.
const DatabaseError* database_failure(const AppError& error);

// The refusal of a chosen picture whose bytes are not a JPEG, PNG or WebP image,
// shared by every import of a picture from a file.
AppError unsupported_image_error();

}  // namespace larkspin
