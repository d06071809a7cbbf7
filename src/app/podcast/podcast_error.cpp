/*
 * Builds podcast errors from fetch errors and turns them into an interface error text or a short
 * download code. Both conversions take the fetch failure's own code word, so the two outputs agree
 * for it.
 */
#include "app/podcast/podcast_error.hpp"

#include <type_traits>

#include "core/logging/log.hpp"

namespace larkspin::podcast {

PodcastError PodcastError::from_fetch(const FetchError& error) {
    if (const auto* failure = std::get_if<FetchFailure>(&error)) return PodcastError(*failure);
    // Whatever is not a FetchFailure counts as offline, so a further alternative in FetchError
    // would land here unnoticed.
    return PodcastError(Offline{});
}

AppError PodcastError::into_app_error() const {
    return std::visit(
        [](const auto& e) -> AppError {
            using T = std::decay_t<decltype(e)>;
            // The branches must be constexpr because failure and error exist only in some
            // alternatives; the last one is left for App.
            if constexpr (std::is_same_v<T, Disabled>) return AppError::other("podcast: disabled");
            else if constexpr (std::is_same_v<T, Offline>) return AppError::other("podcast: offline");
            else if constexpr (std::is_same_v<T, Fetch>) return AppError::other("podcast: " + e.failure.code());
            else if constexpr (std::is_same_v<T, ProfileChanged>) return AppError::other("podcast: profile_changed");
            else if constexpr (std::is_same_v<T, EpisodeGone>) return AppError::other("podcast: episode_gone");
            else if constexpr (std::is_same_v<T, NoSource>) return AppError::other("podcast: no_source");
            else if constexpr (std::is_same_v<T, Database>) return AppError(e.error);
            else return e.error;
        },
        value_);
}

std::optional<std::string> PodcastError::download_code() const {
    if (as<Disabled>()) return "disabled";
    if (as<Offline>()) return "offline";
    if (const auto* f = as<Fetch>()) return f->failure.code();
    if (as<ProfileChanged>()) return std::nullopt;
    if (as<EpisodeGone>()) return "episode_gone";
    if (as<NoSource>()) return "no_source";
    // Logging does not return: a database error falls through to the same write_failed that an
    // application error gets unlogged.
    if (const auto* d = as<Database>())
        log::warn("larkspin::podcast::download", "podcast download: the database refused", {{"err", d->error.message}});
    return "write_failed";
}

}  // namespace larkspin::podcast
