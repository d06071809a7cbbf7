// Shortcut texts: what parses, why the rest does not, and the one canonical text.
#include <gtest/gtest.h>

#include "platform/global_hotkeys/hotkey.hpp"

namespace larkspin::test {
namespace {

using global_hotkeys::HotkeyError;

TEST(HotkeyText, RefusalsCarryTheirReason) {
    const std::vector<std::pair<const char*, HotkeyError>> cases = {
        {"", HotkeyError::Empty},          {"   ", HotkeyError::Empty},
        {"Ctrl+", HotkeyError::Empty},     {"Ctrl", HotkeyError::Empty},
        {"ctrl+SHIFT", HotkeyError::Empty},
        {"Ctrl++A", HotkeyError::UnsupportedKey},   {"Control+A", HotkeyError::UnsupportedKey},
        {"Cmd+A", HotkeyError::UnsupportedKey},     {"Ctrl+Enter", HotkeyError::UnsupportedKey},
        {"Ctrl+Up", HotkeyError::UnsupportedKey},   {"+A", HotkeyError::UnsupportedKey},
        {"A", HotkeyError::NeedsModifier},          {"Shift+A", HotkeyError::NeedsModifier},
        {"F12", HotkeyError::NeedsModifier},
    };
    for (const auto& [text, reason] : cases) {
        const auto parsed = global_hotkeys::hotkey_parse(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error(), reason) << text;
    }
    EXPECT_EQ(global_hotkeys::hotkey_error_name(HotkeyError::UnsupportedKey), "unsupportedKey");
}

TEST(HotkeyText, AcceptedTextsComeBackCanonical) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"F13", "F13"},
        {"Shift+F24", "Shift+F24"},
        {"  ctrl + shift + arrowup  ", "Ctrl+Shift+ArrowUp"},
        {"Super+Alt+Ctrl+x", "Ctrl+Alt+Super+X"},
        {"Ctrl+Ctrl+A", "Ctrl+A"},
        {"ctrl+numpadadd", "Ctrl+NumpadAdd"},
        {"Alt+space", "Alt+Space"},
        {"ctrl+alt+p", "Ctrl+Alt+P"},
        {"Ctrl+7", "Ctrl+7"},
    };
    for (const auto& [text, canonical] : cases) {
        const auto parsed = global_hotkeys::hotkey_parse(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(global_hotkeys::hotkey_text(*parsed), canonical) << text;
        const auto again = global_hotkeys::hotkey_parse(global_hotkeys::hotkey_text(*parsed));
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *parsed) << text;
    }
}

}  // namespace
}  // namespace larkspin::test
