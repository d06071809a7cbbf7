// A plug-in's option as the settings page gets it: an empty choice list as [],
// no description as null, and a label or description in either of its forms.
#include <gtest/gtest.h>

#include <string>

#include "core/plugins/option_view.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::plugins {
namespace {

TEST(PluginOptionRecord, WritesEveryKeyInItsForm) {
    PluginOption plain{"quality", "select", LocalizedString{std::string("Quality")}, std::nullopt, {}, std::nullopt,
                       std::nullopt, false, false};
    EXPECT_EQ(wire::to_json(plain), R"({"key":"quality","type":"select","label":"Quality","default":null,)"
                                    R"("choices":[],"description":null,"value":null,"sensitive":false,"isSet":false})");

    PluginOption localised{"token",
                           "text",
                           LocalizedString{LanguageTexts{{"fr", "Jeton"}, {"en", "Token"}}},
                           "",
                           {"a", "b"},
                           LocalizedString{std::string("Your access token")},
                           std::nullopt,
                           true,
                           true};
    EXPECT_EQ(wire::to_json(localised),
              R"({"key":"token","type":"text","label":{"en":"Token","fr":"Jeton"},"default":"",)"
              R"("choices":["a","b"],"description":"Your access token","value":null,"sensitive":true,"isSet":true})");

    localised.description = LocalizedString{LanguageTexts{{"fr", "Le jeton"}, {"en", "The token"}}};
    EXPECT_NE(wire::to_json(localised).find(R"("description":{"en":"The token","fr":"Le jeton"})"), std::string::npos);
}

}  // namespace
}  // namespace larkspin::plugins
