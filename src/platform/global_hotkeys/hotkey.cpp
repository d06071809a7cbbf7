/*
 * Turns text such as "Ctrl+Shift+K" into a set of modifier flags plus an entry of a fixed key
 * table, and back into text. Parsing and the explanation of a refusal share one routine, which
 * also returns the part it stopped at, so the message cannot disagree with the verdict. A parsed
 * hotkey points into the static table, so it stays valid after the input text is gone.
 */
#include "platform/global_hotkeys/hotkey.hpp"

#include <array>
#include <utility>
#include <vector>

#include "core/text/unicode_space.hpp"

namespace larkspin::global_hotkeys {
namespace {

// Letters, digits, function keys, navigation and keypad keys, in this order.
constexpr std::array<KeyEntry, 85> kKeys = {{
    {"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}, {"E", "e"}, {"F", "f"}, {"G", "g"}, {"H", "h"}, {"I", "i"},
    {"J", "j"}, {"K", "k"}, {"L", "l"}, {"M", "m"}, {"N", "n"}, {"O", "o"}, {"P", "p"}, {"Q", "q"}, {"R", "r"},
    {"S", "s"}, {"T", "t"}, {"U", "u"}, {"V", "v"}, {"W", "w"}, {"X", "x"}, {"Y", "y"}, {"Z", "z"},
    {"0", "0"}, {"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5"}, {"6", "6"}, {"7", "7"}, {"8", "8"},
    {"9", "9"},
    {"F1", "F1"}, {"F2", "F2"}, {"F3", "F3"}, {"F4", "F4"}, {"F5", "F5"}, {"F6", "F6"}, {"F7", "F7"},
    {"F8", "F8"}, {"F9", "F9"}, {"F10", "F10"}, {"F11", "F11"}, {"F12", "F12"}, {"F13", "F13"}, {"F14", "F14"},
    {"F15", "F15"}, {"F16", "F16"}, {"F17", "F17"}, {"F18", "F18"}, {"F19", "F19"}, {"F20", "F20"},
    {"F21", "F21"}, {"F22", "F22"}, {"F23", "F23"}, {"F24", "F24"},
    {"Space", "space"}, {"ArrowUp", "Up"}, {"ArrowDown", "Down"}, {"ArrowLeft", "Left"}, {"ArrowRight", "Right"},
    {"Home", "Home"}, {"End", "End"}, {"PageUp", "Page_Up"}, {"PageDown", "Page_Down"}, {"Insert", "Insert"},
    {"Delete", "Delete"},
    {"Numpad0", "KP_0"}, {"Numpad1", "KP_1"}, {"Numpad2", "KP_2"}, {"Numpad3", "KP_3"}, {"Numpad4", "KP_4"},
    {"Numpad5", "KP_5"}, {"Numpad6", "KP_6"}, {"Numpad7", "KP_7"}, {"Numpad8", "KP_8"}, {"Numpad9", "KP_9"},
    {"NumpadAdd", "KP_Add"}, {"NumpadSubtract", "KP_Subtract"}, {"NumpadMultiply", "KP_Multiply"},
    {"NumpadDivide", "KP_Divide"},
}};

// Folds only the letters A to Z, independent of the locale; other bytes must match exactly.
bool same_ascii_case_blind(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Sets the flag of a modifier name; false for any other word.
bool set_modifier(Hotkey& h, std::string_view word) {
    // The assignment itself yields true, so setting the flag and reporting success are one step.
    // Naming a modifier twice does no harm.
    if (same_ascii_case_blind(word, "ctrl")) return h.ctrl = true;
    if (same_ascii_case_blind(word, "alt")) return h.alt = true;
    if (same_ascii_case_blind(word, "shift")) return h.shift = true;
    if (same_ascii_case_blind(word, "super")) return h.super = true;
    return false;
}

// The key names in table order, a series of the table written as its first
// and last name ("A to Z").
std::string key_names() {
    // Index ranges of kKeys: the letters, the digits, F1 to F24, Numpad0 to Numpad9.
    constexpr std::array<std::pair<std::size_t, std::size_t>, 4> kSeries = {{{0, 25}, {26, 35}, {36, 59}, {71, 80}}};
    std::string out;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (!out.empty()) out += ", ";
        out += kKeys[i].name;
        // At the start of a series the loop jumps to its end: index 0 writes "A to Z" and sets i
        // to 25, and the outer increment goes on to the digits at 26. The ranges are positions in
        // kKeys, so inserting or moving keys means adjusting them.
        for (const auto& [first, last] : kSeries) {
            if (i != first) continue;
            out += " to ";
            out += kKeys[last].name;
            i = last;
            break;
        }
    }
    return out;
}

constexpr std::string_view kModifierNames = "Ctrl, Alt, Shift, Super";

// Expects a name from kKeys, where three characters starting with F mean F10 to F24; "F13" gives 1
// * 10 + 3 = 13. F1 to F9 fail on length.
bool is_f13_to_f24(std::string_view name) {
    if (name.size() != 3 || name[0] != 'F') return false;
    const int n = (name[1] - '0') * 10 + (name[2] - '0');
    return n >= 13 && n <= 24;
}

// A parse and the part it stopped at: the refusal text names that part.
struct ParseOutcome {
    tl::expected<Hotkey, HotkeyError> result;
    // Points into the parsed text or the key table, so it must not outlive the caller's text.
    std::string_view culprit;
    bool culprit_is_key = false;  // the last part, not a modifier's place
};

ParseOutcome parse_with_culprit(std::string_view text) {
    text = text::trim_white_space(text);
    if (text.empty()) return {tl::unexpected(HotkeyError::Empty), {}};
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto plus = text.find('+', start);
        // For the last part the length stays npos, which makes substr take the rest.
        const auto length = plus == std::string_view::npos ? plus : plus - start;
        parts.push_back(text::trim_white_space(text.substr(start, length)));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    Hotkey h;
    // Every part but the last must be a modifier. "Ctrl++" splits into "Ctrl" and two empty parts,
    // so it is refused here with an empty culprit; "Ctrl+" has only its last part empty and is
    // refused below.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (parts[i].empty() || !set_modifier(h, parts[i]))
            return {tl::unexpected(HotkeyError::UnsupportedKey), parts[i]};
    const std::string_view last = parts.back();
    // A throwaway hotkey tests whether the last word is a modifier without setting a flag in the
    // result: "Ctrl+Alt" names no key and counts as Empty.
    Hotkey probe;
    if (last.empty() || set_modifier(probe, last)) return {tl::unexpected(HotkeyError::Empty), last, true};
    for (const auto& entry : kKeys) {
        if (!same_ascii_case_blind(entry.name, last)) continue;
        h.key = &entry;
        // Shift is left out of the test on purpose: "Shift+A" is refused, while "Ctrl+A" and a
        // bare "F13" pass.
        if (!h.ctrl && !h.alt && !h.super && !is_f13_to_f24(entry.name))
            return {tl::unexpected(HotkeyError::NeedsModifier), entry.name, true};
        return {h, last, true};
    }
    return {tl::unexpected(HotkeyError::UnsupportedKey), last, true};
}

}  // namespace

std::string_view hotkey_error_name(HotkeyError error) noexcept {
    switch (error) {
        case HotkeyError::Empty: return "empty";
        case HotkeyError::UnsupportedKey: return "unsupportedKey";
        case HotkeyError::NeedsModifier: return "needsModifier";
    }
    // Reached only by a value outside the enumeration.
    return "empty";
}

tl::expected<Hotkey, HotkeyError> hotkey_parse(std::string_view text) { return parse_with_culprit(text).result; }

// Parses the text again and returns an empty string when it is acceptable.
std::string hotkey_refusal_text(std::string_view text) {
    const auto parsed = parse_with_culprit(text);
    if (parsed.result) return {};
    const std::string culprit(parsed.culprit);
    switch (parsed.result.error()) {
        case HotkeyError::Empty: return "no key: the text is blank, ends in a plus sign or names modifiers only";
        case HotkeyError::NeedsModifier:
            return culprit + " needs Ctrl, Alt or Super (Shift alone does not count); only F13 to F24 go without";
        case HotkeyError::UnsupportedKey: break;
    }
    // An unsupported part is either in a modifier's place or in the key's place, and each gets its
    // own list of valid names.
    if (!parsed.culprit_is_key) {
        if (parsed.culprit.empty())
            return "an empty part before the last plus sign; modifiers: " + std::string(kModifierNames);
        return culprit + " is no modifier; modifiers: " + std::string(kModifierNames);
    }
    std::string out = culprit + " is no key name";
    // Helps someone who typed the keysym instead of the key name: "Ctrl+Page_Up" is answered with
    // PageUp.
    for (const auto& entry : kKeys)
        if (same_ascii_case_blind(entry.keysym, parsed.culprit) && entry.name != entry.keysym)
            out += " (the key it names is " + std::string(entry.name) + ")";
    return out + "; keys: " + key_names();
}

// Modifiers come out in a fixed order whatever the input had: "super+ctrl+a" becomes
// "Ctrl+Super+A". Without a key the text ends in a plus sign, which hotkey_parse() refuses.
std::string hotkey_text(const Hotkey& h) {
    std::string out;
    if (h.ctrl) out += "Ctrl+";
    if (h.alt) out += "Alt+";
    if (h.shift) out += "Shift+";
    if (h.super) out += "Super+";
    if (h.key) out += h.key->name;
    return out;
}

}  // namespace larkspin::global_hotkeys
