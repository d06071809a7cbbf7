/*
 * Checks how failures of a WebDAV request become the network library's error kinds and the
 * sentences shown to the user. An HTTP answer goes through status_error, which looks at the
 * headers for a 401, while a request that got no answer goes through describe_error. Display text
 * and kind are checked separately, since callers can branch on the kind.
 */
#include "core/netlib/webdav_errors.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace larkspin::netlib::webdav {
namespace {

TEST(WebDavErrors, StatusesBecomeTheSentencesTheUserSees) {
    const std::vector<http::Header> none;
    // 501 is the exception among the server errors: it counts as a server without WebDAV, while
    // 500 and 503 mean unreachable and keep their number in the text. A 302 is seen here only if
    // the redirect was not followed.
    const std::pair<int, const char*> cases[] = {
        {200, "this address does not speak WebDAV"}, {405, "this address does not speak WebDAV"},
        {501, "this address does not speak WebDAV"}, {401, "access refused: wrong user name or password"},
        {403, "access refused: this account has no access here"}, {404, "not found"}, {410, "not found"},
        {503, "unreachable: server error 503"}, {500, "unreachable: server error 500"},
        {302, "unexpected answer 302"}, {418, "unexpected answer 418"},
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(status_error(static_cast<std::uint16_t>(status), none).display(), text) << status;
    EXPECT_EQ(status_error(503, none).kind, NetError::Kind::Unreachable);
    EXPECT_EQ(status_error(404, none).kind, NetError::Kind::NotFound);
}

TEST(WebDavErrors, OnlyADigestOnlyChallengeGetsTheDigestSentence) {
    const auto for_challenge = [](std::string value) {
        // The text field lacks the "access refused: " prefix that display() puts in front.
        return status_error(401, std::vector<http::Header>{{"www-authenticate", std::move(value)}}).text;
    };
    EXPECT_EQ(for_challenge("DIGEST realm=\"x\", nonce=\"1\""), "the server only accepts Digest authentication");
    EXPECT_EQ(for_challenge("Basic realm=\"x\""), "wrong user name or password");
    // Basic is offered next to Digest in the same header, so the credentials were usable and must
    // have been wrong.
    EXPECT_EQ(for_challenge("Digest realm=\"x\", Basic realm=\"x\""), "wrong user name or password");
    // With a non-ASCII byte in the value, even a lone Digest challenge gets the general sentence.
    EXPECT_EQ(for_challenge("Digest realm=\"caf\xc3\xa9\""), "wrong user name or password");
    // Only the first challenge counts.
    const std::vector<http::Header> two{{"WWW-Authenticate", "Basic realm=x"}, {"WWW-Authenticate", "Digest realm=x"}};
    EXPECT_EQ(status_error(401, two).text, "wrong user name or password");
}

TEST(WebDavErrors, CertificateFailuresAreToldApartFromOtherTransportFailures) {
    http::Error certificate;
    certificate.kind = http::Error::Kind::Certificate;
    certificate.text = "error sending request for url (https://h/)";
    EXPECT_EQ(describe_error(certificate).kind, NetError::Kind::Tls);
    http::Error named;
    named.kind = http::Error::Kind::Connect;
    named.text = "error sending request";
    // The kind says only that connecting failed; the certificate problem is recognized from the
    // text of a cause.
    named.causes = {"SSL certificate problem: self-signed certificate"};
    EXPECT_EQ(describe_error(named).kind, NetError::Kind::Tls);
    http::Error refused;
    refused.kind = http::Error::Kind::Connect;
    refused.text = "error sending request for url (http://127.0.0.1:1/)";
    EXPECT_EQ(describe_error(refused).kind, NetError::Kind::Unreachable);
    // The error carries the full display text of the transport error, so its details are not lost.
    EXPECT_EQ(describe_error(refused).text, refused.display());
}

}  // namespace
}  // namespace larkspin::netlib::webdav
