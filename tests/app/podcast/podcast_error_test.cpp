// The texts the interface receives for every podcast error.
#include <gtest/gtest.h>

#include "app/podcast/podcast_error.hpp"

namespace larkspin::podcast {
namespace {

TEST(PodcastErrorTest, EveryVariantHasItsText) {
    using K = FetchFailure::Kind;
    struct Case {
        PodcastError error;
        const char* text;
    };
    const Case cases[] = {
        {PodcastError(PodcastError::Disabled{}), "podcast: disabled"},
        {PodcastError::from_fetch(FetchError{FetchOffline{}}), "podcast: offline"},
        {PodcastError::from_fetch(FetchError{FetchFailure{K::Http, 503}}), "podcast: http_503"},
        {PodcastError(FetchFailure{K::TooManyRedirects, 0}), "podcast: too_many_redirects"},
        {PodcastError::fetch(K::Unreached), "podcast: unreached"},
        {PodcastError(PodcastError::ProfileChanged{}), "podcast: profile_changed"},
        {PodcastError(PodcastError::EpisodeGone{}), "podcast: episode_gone"},
        {PodcastError(PodcastError::NoSource{}), "podcast: no_source"},
        {PodcastError(DatabaseError{"database is locked", 5}), "database error: database is locked"},
        {PodcastError(AppError::other("no profile is currently active")), "no profile is currently active"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

}  // namespace
}  // namespace larkspin::podcast
