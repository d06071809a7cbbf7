#pragma once
// The one error of every podcast operation, and its one conversion to the
// application error that the interface commands return.
#include <optional>
#include <string>
#include <variant>

#include "app/base/error.hpp"
#include "app/podcast/fetch_failure.hpp"
#include "core/base/error.hpp"

namespace larkspin::podcast {

class PodcastError {
public:
    struct Disabled {};
    struct Offline {};
    struct Fetch {
        FetchFailure failure;
    };
    struct ProfileChanged {};
    struct EpisodeGone {};
    struct NoSource {};
    struct Database {
        DatabaseError error;
    };
    struct App {
        AppError error;
    };
    using Variant = std::variant<Disabled, Offline, Fetch, ProfileChanged, EpisodeGone, NoSource, Database, App>;

    PodcastError(Variant v) : value_(std::move(v)) {}        // NOLINT: implicit by design
    PodcastError(FetchFailure f) : value_(Fetch{f}) {}        // NOLINT
    PodcastError(DatabaseError e) : value_(Database{std::move(e)}) {}  // NOLINT
    PodcastError(AppError e) : value_(App{std::move(e)}) {}   // NOLINT

    // Offline mode stays offline; a failure keeps its code word.
    static PodcastError from_fetch(const FetchError& error);
    static PodcastError fetch(FetchFailure::Kind kind) { return PodcastError(FetchFailure{kind, 0}); }

    const Variant& value() const { return value_; }
    template <class T>
    const T* as() const { return std::get_if<T>(&value_); }

    // "podcast: offline", "podcast: http_404", ...; a database error keeps its
    // own "database error: " text and an application error its own.
    AppError into_app_error() const;
    std::string to_string() const { return into_app_error().to_string(); }

    // The stable code a failed episode download is stored and announced with:
    // "disabled", "offline", the fetch failure's code, "episode_gone",
    // "no_source", or "write_failed" for a database (logged here), file or other
    // error. None when the profile changed: the download was cancelled.
    std::optional<std::string> download_code() const;

private:
    Variant value_;
};

}  // namespace larkspin::podcast
