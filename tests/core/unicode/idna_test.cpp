#include "core/unicode/idna.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspin {
namespace {

TEST(DomainToAscii, AsTheUrlStandardMapsHosts) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Bücher.example", "xn--bcher-kva.example"},
        {"EXAMPLE.com", "example.com"},
        {"faß.de", "xn--fa-hia.de"},  // non-transitional: ß stays a letter of its own
        {"a..b", "a..b"},             // empty labels are not refused
        {"-lead.example", "-lead.example"},
        {"a\xE2\x80\x8D" "b.example", std::nullopt},  // a joiner outside its context
        {"1\xD7\x90.example", std::nullopt},            // a right-to-left label must not start with a digit
        {"", std::nullopt},
    };
    for (const auto& [domain, expected] : cases) EXPECT_EQ(unicode::domain_to_ascii(domain), expected) << domain;
}

}  // namespace
}  // namespace larkspin
