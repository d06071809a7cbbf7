/*
 * Passes each kind of fetch error to ChapterLookup::failed and checks the three things the result
 * carries: no chapters, a code word and whether the failure is settled. Settled means that asking
 * again soon is not expected to help.
 */
#include "app/podcast/chapter_failure.hpp"

#include <gtest/gtest.h>

namespace larkspin::podcast {
namespace {

using K = FetchFailure::Kind;

TEST(ChapterLookupFailed, CodeAndSettledPerFailure) {
    struct Case {
        FetchError error;
        const char* code;
        bool settled;
    };
    // Of the HTTP statuses, those from 400 to 499 are settled except 408, 425 and 429; the 500
    // range is not. The rows 499 and 500 mark that border. The status becomes part of the code, as
    // in http_404, while the zero given with other kinds does not appear.
    const Case cases[] = {
        {FetchOffline{}, "offline", false},
        {FetchFailure{K::Http, 404}, "http_404", true},
        {FetchFailure{K::Http, 403}, "http_403", true},
        {FetchFailure{K::Http, 410}, "http_410", true},
        {FetchFailure{K::Http, 451}, "http_451", true},
        {FetchFailure{K::Http, 499}, "http_499", true},
        {FetchFailure{K::Http, 408}, "http_408", false},
        {FetchFailure{K::Http, 425}, "http_425", false},
        {FetchFailure{K::Http, 429}, "http_429", false},
        {FetchFailure{K::Http, 500}, "http_500", false},
        {FetchFailure{K::Http, 503}, "http_503", false},
        {FetchFailure{K::Unreached, 0}, "unreached", false},
        {FetchFailure{K::AddressRefused, 0}, "address_refused", true},
        {FetchFailure{K::TooManyRedirects, 0}, "too_many_redirects", true},
        {FetchFailure{K::TooLarge, 0}, "too_large", true},
        {FetchFailure{K::InvalidFeed, 0}, "invalid_feed", true},
        {FetchFailure{K::InvalidDocument, 0}, "invalid_document", true},
        {FetchFailure{K::NotAudio, 0}, "not_audio", true},
        {FetchFailure{K::QuotaExceeded, 0}, "quota_exceeded", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const ChapterLookup got = ChapterLookup::failed(c.error);
        // A failure has no list at all, which is different from a list that is empty.
        EXPECT_EQ(got.chapters, std::nullopt);
        EXPECT_EQ(got.failure, c.code);
        EXPECT_EQ(got.settled, c.settled);
    }
}

}  // namespace
}  // namespace larkspin::podcast
