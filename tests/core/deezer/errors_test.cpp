/*
 * Pins the texts that Deezer failures turn into, and the check that tells a placeholder artist
 * picture from a real one. The text of an API error is tested alone first and then behind the
 * prefix that the client error puts before it. Transport messages go through
 * http_error_without_url before to_string, so the request address is already gone when the text is
 * made.
 */
#include "core/deezer/errors.hpp"

#include <gtest/gtest.h>

#include "core/deezer/placeholder_picture.hpp"

namespace larkspin {
namespace {

using deezer::DeezerApiError;
using deezer::DeezerError;

TEST(DeezerErrors, ApiErrorTexts) {
    EXPECT_EQ(deezer::to_string(DeezerApiError{"Exception", "Quota limit exceeded", 4}),
              "Quota limit exceeded (code 4)");
    EXPECT_EQ(deezer::to_string(DeezerApiError{std::nullopt, "no data", std::nullopt}), "no data");
    // The type never reaches the text: "T" with nothing else set still reads "no reason given". A
    // code without a message loses its parentheses.
    EXPECT_EQ(deezer::to_string(DeezerApiError{"T", std::nullopt, 800}), "code 800");
    EXPECT_EQ(deezer::to_string(DeezerApiError{"T", std::nullopt, std::nullopt}), "no reason given");
}

TEST(DeezerErrors, ClientErrorTexts) {
    const std::pair<DeezerError, const char*> cases[] = {
        {{DeezerError::Api{{std::nullopt, "Quota limit exceeded", 4}}},
         "deezer refused the request: Quota limit exceeded (code 4)"},
        {{DeezerError::RateLimited{}}, "deezer rate-limited the request (HTTP 429)"},
        {{DeezerError::TooLarge{2097152}}, "deezer's answer exceeds 2097152 bytes"},
        {{DeezerError::Decode{"expected value at line 1 column 1"}},
         "deezer's answer is not the expected JSON: expected value at line 1 column 1"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(deezer::to_string(error), text);
}

TEST(DeezerErrors, RequestFailuresNameNoAddress) {
    // The query carries the user's search words, so an address left in the message would show
    // them.
    const std::string address = "https://api.deezer.com/search/artist?q=private%20words";
    // The whole "for url (...)" phrase goes, not just the address, so the sentence still reads on
    // into the colon.
    const auto error =
        deezer::http_error_without_url("error sending request for url (" + address + "): operation timed out", address);
    const auto text = deezer::to_string(error);
    EXPECT_EQ(text, "deezer request failed: error sending request: operation timed out");
    EXPECT_EQ(text.find("api.deezer.com"), std::string::npos);
    // Without that phrase only the address is cut, and the space before it stays.
    EXPECT_EQ(deezer::to_string(deezer::http_error_without_url("bad status at " + address, address)),
              "deezer request failed: bad status at ");
    EXPECT_EQ(deezer::to_string(deezer::http_error_without_url("connection refused", address)),
              "deezer request failed: connection refused");
    // The bare host name is replaced too, although no full address appears here.
    EXPECT_EQ(deezer::to_string(deezer::http_error_without_url(
                  "error sending request: Could not resolve host: api.deezer.com", address)),
              "deezer request failed: error sending request: Could not resolve host: the server");
    // An address other than the request's keeps its scheme and host and loses path and query.
    EXPECT_EQ(deezer::to_string(deezer::http_error_without_url("redirected to https://cdn.example/a?q=1", address)),
              "deezer request failed: redirected to https://cdn.example");
}

TEST(DeezerPlaceholderPicture, EmptyOrEmptyContentHashOnly) {
    // An empty path segment after "artist" counts as well as the hash. The hash is matched in
    // lower case only, and an empty address is no placeholder.
    const std::pair<const char*, bool> cases[] = {
        {"https://e-cdns-images.dzcdn.net/images/artist//500x500-000000-80-0-0.jpg", true},
        {"https://e-cdns-images.dzcdn.net/images/artist/d41d8cd98f00b204e9800998ecf8427e/500x500.jpg", true},
        {"https://e-cdns-images.dzcdn.net/images/artist/D41D8CD98F00B204E9800998ECF8427E/500x500.jpg", false},
        {"https://e-cdns-images.dzcdn.net/images/artist/3b0f1e7a/500x500.jpg", false},
        {"", false},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(deezer::is_placeholder_picture(address), expected) << address;
}

}  // namespace
}  // namespace larkspin
