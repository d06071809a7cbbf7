// Shortcut texts: what parses, why the rest does not, and the one canonical text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/global_hotkeys/hotkey.hpp"

namespace larkspin::test {
namespace {

using global_hotkeys::HotkeyError;

TEST(HotkeyText, RefusalsCarryTheirReason) {
    // Where the gap falls decides the reason: "Ctrl+" has nothing after its last plus sign and is
    // Empty, while "Ctrl++A" has a key but a blank modifier part and is UnsupportedKey. F12 needs
    // a modifier, although F13 passes alone in the accepted cases below.
    const std::vector<std::pair<const char*, HotkeyError>> cases = {
        {"", HotkeyError::Empty},          {"   ", HotkeyError::Empty},
        {"Ctrl+", HotkeyError::Empty},     {"Ctrl", HotkeyError::Empty},
        {"ctrl+SHIFT", HotkeyError::Empty},
        {"Ctrl++A", HotkeyError::UnsupportedKey},   {"Control+A", HotkeyError::UnsupportedKey},
        {"Cmd+A", HotkeyError::UnsupportedKey},     {"Ctrl+Enter", HotkeyError::UnsupportedKey},
        {"Ctrl+Up", HotkeyError::UnsupportedKey},   {"+A", HotkeyError::UnsupportedKey},
        {"A", HotkeyError::NeedsModifier},          {"Shift+A", HotkeyError::NeedsModifier},
        {"F12", HotkeyError::NeedsModifier},
        {"\u00A0\u3000", HotkeyError::Empty},   {"Ctrl+\u2003", HotkeyError::Empty},
    };
    for (const auto& [text, reason] : cases) {
        const auto parsed = global_hotkeys::hotkey_parse(text);
        // This must stop the test, since error() may only be read from a parse that failed.
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error(), reason) << text;
    }
    EXPECT_EQ(global_hotkeys::hotkey_error_name(HotkeyError::UnsupportedKey), "unsupportedKey");
}

// What a refusal says: the part that stopped the parse and the names valid in
// its place; a key's X name leads to the key's own name.
TEST(HotkeyText, ARefusalNamesThePartAndTheValidNames) {
    const std::string keys =
        "keys: A to Z, 0 to 9, F1 to F24, Space, ArrowUp, ArrowDown, ArrowLeft, ArrowRight, Home, End, PageUp, "
        "PageDown, Insert, Delete, Numpad0 to Numpad9, NumpadAdd, NumpadSubtract, NumpadMultiply, NumpadDivide";
    // Modifier parts are judged before the key, so "Control+A" complains of Control and never
    // lists the keys. An unknown part is quoted as typed ("page_up"), but a recognised key appears
    // in its canonical form: "shift+a" speaks of A. An accepted text yields an empty string.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"Ctrl+Right", "Right is no key name (the key it names is ArrowRight); " + keys},
        {"alt+page_up", "page_up is no key name (the key it names is PageUp); " + keys},
        {"Ctrl+KP_Add", "KP_Add is no key name (the key it names is NumpadAdd); " + keys},
        {"Ctrl+Enter", "Enter is no key name; " + keys},
        {"Control+A", "Control is no modifier; modifiers: Ctrl, Alt, Shift, Super"},
        {"Ctrl++A", "an empty part before the last plus sign; modifiers: Ctrl, Alt, Shift, Super"},
        {"shift+a", "A needs Ctrl, Alt or Super (Shift alone does not count); only F13 to F24 go without"},
        {"Ctrl+", "no key: the text is blank, ends in a plus sign or names modifiers only"},
        {"Ctrl+ArrowRight", ""},
    };
    for (const auto& [text, why] : cases) EXPECT_EQ(global_hotkeys::hotkey_refusal_text(text), why) << text;
}

// Case and blanks around parts are dropped, repeated modifiers collapse, and the rest come out in
// a fixed order: "Super+Alt+Ctrl+x" becomes "Ctrl+Alt+Super+X".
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
        // A no-break or an ideographic space is as blank as an ASCII one.
        {"Ctrl +\u00A0A", "Ctrl+A"},
        {"\u3000alt\u2009+\u202Fspace\u00A0", "Alt+Space"},
    };
    for (const auto& [text, canonical] : cases) {
        const auto parsed = global_hotkeys::hotkey_parse(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(global_hotkeys::hotkey_text(*parsed), canonical) << text;
        // The canonical text must parse back to an equal hotkey, so a shortcut kept as text loses
        // nothing. "Ctrl+Ctrl+A" gives "Ctrl+A", and parsing that gives the same value as the
        // first parse.
        const auto again = global_hotkeys::hotkey_parse(global_hotkeys::hotkey_text(*parsed));
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *parsed) << text;
    }
}

}  // namespace
}  // namespace larkspin::test
