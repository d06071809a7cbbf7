#include "core/text/xml_guard.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspin {
namespace {

std::string element_with_attributes(int n, const std::string& prefix = "a") {
    std::string tag = "<e";
    for (int i = 0; i < n; ++i) tag += " " + prefix + std::to_string(i) + "=\"v\"";
    return tag + "/>";
}

TEST(XmlGuard, Structure) {
    const std::pair<std::string, bool> cases[] = {
        {"no markup at all", true},
        {"", true},
        {"<?xml version=\"1.0\"?><rss version='2.0'><channel><title>x &amp; y</title></channel></rss>", true},
        {"<!DOCTYPE rss><rss/>", false},
        {"<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><x>&a;</x>", false},
        {"<a><!-- comment --><![CDATA[ <b> ]]><?pi x?></a>", true},
        {"<a><!-- never closed", false},
        {"<a><![CDATA[ never closed", false},
        {"<a><?pi never closed", false},
        {"text <", false},
        {"<a", false},
        {"<>", false},
        {"<a b>", false},
        {"<option selected>x</option>", false},
        {"<a b=c>", false},
        {"<a b='never closed>", false},
        {"<a b = \"1\"\tc='2'\n/>", true},
        {"<a/ >", false},
        {"</a></b></c><d/>", true},
        {"<a></a", false},
    };
    for (const auto& [doc, admitted] : cases) EXPECT_EQ(xml_guard::admits(doc), admitted) << doc;
}

TEST(XmlGuard, AttributeLimits) {
    EXPECT_TRUE(xml_guard::admits(element_with_attributes(32)));
    EXPECT_FALSE(xml_guard::admits(element_with_attributes(33)));
    // Document total: 62,500 elements of 32 attributes are 2,000,000; one more attribute is too many.
    std::string doc = "<r>";
    const std::string full = element_with_attributes(32);
    for (int i = 0; i < 62'500; ++i) doc += full;
    EXPECT_TRUE(xml_guard::admits(doc + "</r>"));
    EXPECT_FALSE(xml_guard::admits(doc + element_with_attributes(1) + "</r>"));
}

TEST(XmlGuard, NamespaceDeclarationsInScope) {
    // 32 declarations spread over nested elements are admitted; a 33rd below them is not.
    std::string open;
    std::string close;
    for (int i = 0; i < 4; ++i) {
        std::string tag = "<e" + std::to_string(i);
        for (int k = 0; k < 8; ++k) tag += " xmlns:p" + std::to_string(i) + "_" + std::to_string(k) + "=\"u\"";
        open += tag + ">";
        close = "</e" + std::to_string(i) + ">" + close;
    }
    EXPECT_TRUE(xml_guard::admits(open + close));
    EXPECT_FALSE(xml_guard::admits(open + "<x xmlns=\"u\"/>" + close));
    // Siblings do not add up: the scope ends with the element.
    EXPECT_TRUE(xml_guard::admits(open + close + "<x xmlns=\"u\"/>"));
    // "xmlnsx" is an ordinary attribute.
    EXPECT_TRUE(xml_guard::admits(open + "<x xmlnsx=\"u\"/>" + close));
    // Stray closing tags never pop the document level, whose count stays 0.
    EXPECT_TRUE(xml_guard::admits("</a></a>" + element_with_attributes(32, "xmlns:q")));
}

TEST(XmlGuard, DocumentDeclarationTotal) {
    // Each element declares one namespace under 31 inherited ones: 32 in scope,
    // counted per declaring element. 3,125 of them reach 100,000; one more is refused.
    std::string open;
    std::string close;
    for (int i = 0; i < 31; ++i) {
        open += "<n" + std::to_string(i) + " xmlns:p" + std::to_string(i) + "=\"u\">";
        close = "</n" + std::to_string(i) + ">" + close;
    }
    const std::uint64_t base = 31 * 32 / 2;  // 1 + 2 + ... + 31
    std::string body;
    const std::uint64_t fits = (100'000 - base) / 32;
    for (std::uint64_t i = 0; i < fits; ++i) body += "<x xmlns:z=\"u\"/>";
    EXPECT_TRUE(xml_guard::admits(open + body + close));
    std::uint64_t total = base + fits * 32;
    std::string more = body;
    while (total <= 100'000) {
        more += "<x xmlns:z=\"u\"/>";
        total += 32;
    }
    EXPECT_FALSE(xml_guard::admits(open + more + close));
}

}  // namespace
}  // namespace larkspin
