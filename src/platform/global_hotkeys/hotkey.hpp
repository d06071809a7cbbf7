#pragma once
// Global shortcuts as text ("Ctrl+Shift+ArrowUp"): a key of a fixed table of 85
// plus four modifiers, parsed from text and rendered back in one canonical form.
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::global_hotkeys {

struct KeyEntry {
    std::string_view name;    // for parsing and text
    std::string_view keysym;  // the X keysym name the key is grabbed by
};

struct Hotkey {
    const KeyEntry* key = nullptr;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;

    friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

enum class HotkeyError : std::uint8_t { Empty, UnsupportedKey, NeedsModifier };

// "empty", "unsupportedKey", "needsModifier".
std::string_view hotkey_error_name(HotkeyError error) noexcept;

// Modifiers before the last "+" (ctrl, alt, shift, super in any letter case), the
// key last (a table name in any letter case); Ctrl, Alt or Super required unless
// the key is F13 to F24. Pure.
tl::expected<Hotkey, HotkeyError> hotkey_parse(std::string_view text);

// Why hotkey_parse refuses `text`, in words a user can act on: the part it
// stopped at and the names that are valid there; for "Ctrl+Right": "Right is
// no key name (the key it names is ArrowRight); keys: A to Z, 0 to 9, F1 to
// F24, Space, ArrowUp, ...". Empty for a text that parses. Pure.
std::string hotkey_refusal_text(std::string_view text);

// The set modifiers in the order Ctrl, Alt, Shift, Super, then the key's name,
// joined by "+". Pure.
std::string hotkey_text(const Hotkey& hotkey);

}  // namespace larkspin::global_hotkeys
