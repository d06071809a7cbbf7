// The texts the interface receives for every podcast error.
#include <gtest/gtest.h>

#include "app/podcast/podcast_error.hpp"
#include "support/log_capture.hpp"

namespace larkspin::podcast {
namespace {

// The text is compared whole, since the interface gets nothing but this string to tell the errors
// apart.
TEST(PodcastErrorTest, EveryVariantHasItsText) {
    using K = FetchFailure::Kind;
    struct Case {
        PodcastError error;
        const char* text;
    };
    // The status number shows for Http alone: 503 gives http_503, while too_many_redirects leaves
    // out its 0. A database error gains a prefix and loses its code 5, and an AppError passes
    // through unchanged.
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

// A failed download is stored and announced under one stable code; a change of
// profile cancels it and leaves none.
TEST(PodcastErrorTest, DownloadCodes) {
    using K = FetchFailure::Kind;
    // An empty code means there is nothing to store or announce, which differs from an unknown
    // failure: that one gets write_failed.
    struct Case {
        PodcastError error;
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {PodcastError(PodcastError::Disabled{}), "disabled"},
        {PodcastError(PodcastError::Offline{}), "offline"},
        {PodcastError(FetchFailure{K::Http, 404}), "http_404"},
        {PodcastError(FetchFailure{K::TooLarge, 0}), "too_large"},
        {PodcastError(PodcastError::ProfileChanged{}), std::nullopt},
        {PodcastError(PodcastError::EpisodeGone{}), "episode_gone"},
        {PodcastError(PodcastError::NoSource{}), "no_source"},
        {PodcastError(AppError::other("disk full")), "write_failed"},
    };
    // The error's full text is printed on a mismatch, because the code alone would not say which
    // row failed.
    for (const auto& c : cases) EXPECT_EQ(c.error.download_code(), c.code) << c.error.to_string();

    // The log capture is shared by the whole process, so the count is compared with its value
    // before the call. Database errors share write_failed with other local failures and the log
    // line alone tells them apart; asking for the code is what writes it, once per call.
    auto& logs = test::LogCapture::instance();
    const auto before = logs.count("podcast download: the database refused");
    EXPECT_EQ(PodcastError(DatabaseError{"disk I/O error", 10}).download_code(), "write_failed");
    EXPECT_EQ(logs.count("podcast download: the database refused"), before + 1);
}

// This gives the bare code, http_503, where to_string() gives podcast: http_503.
TEST(PodcastErrorTest, FetchFailureCodeNamesOffline) {
    EXPECT_EQ(fetch_failure_code(FetchError{FetchOffline{}}), "offline");
    EXPECT_EQ(fetch_failure_code(FetchError{FetchFailure{FetchFailure::Kind::Http, 503}}), "http_503");
}

}  // namespace
}  // namespace larkspin::podcast
