/*
 * Checks that the text an extension returned is one well-formed JSON document, and if not, says
 * what is wrong and where; what the view means isn't looked at. DescriptorReader moves forward
 * through the bytes by recursive descent with one shared index, i_. value() picks a reader by the
 * first byte, and nested() runs the array and object bodies, which call value() again. Each step
 * returns nothing on success or a fault, which its callers pass straight up, so the first fault
 * ends the reading. parse_view_descriptor turns it into a message with line and column.
 */
#include "app/plugins/ui/view_descriptor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace larkspin::plugins_ui {

namespace {

// The reader's fault: its text and the byte index its position is counted at.
struct DescriptorFault {
    // Points at a string literal, so the fault can be copied freely and owns nothing.
    const char* text;
    std::size_t at;
};

using DescriptorStep = std::optional<DescriptorFault>;

// A strict JSON reader that keeps nothing. Positions follow one rule: a fault
// found on a byte not yet taken is reported one past it (capped at the end), a
// fault found after taking bytes at the current index.
class DescriptorReader {
public:
    // Keeps only a view, so the text has to outlive the reader.
    explicit DescriptorReader(std::string_view text) : s_(text) {}

    DescriptorStep read_document() {
        if (auto f = value()) return f;
        // After the one value only white space may follow: "{} x" fails on the x, at column 4.
        if (skip_space()) return peek_fault("trailing characters");
        return std::nullopt;
    }

private:
    // Bounds the recursion and with it the stack. The count drops before it is tested, so 127 open
    // brackets pass and the 128th fails.
    static constexpr int kNestingBudget = 128;

    DescriptorFault fault(const char* text) const { return {text, i_}; }
    // In "[1 2]" the 2 at index 3 is seen but not taken, and is reported as 4.
    DescriptorFault peek_fault(const char* text) const { return {text, std::min(s_.size(), i_ + 1)}; }
    bool at_end() const { return i_ >= s_.size(); }
    // Call only when not at the end. The cast keeps bytes from 0x80 up from comparing as negative
    // numbers.
    unsigned char cur() const { return static_cast<unsigned char>(s_[i_]); }

    // True when a byte other than white space follows.
    bool skip_space() {
        while (!at_end() && (cur() == ' ' || cur() == '\t' || cur() == '\n' || cur() == '\r')) ++i_;
        return !at_end();
    }

    DescriptorStep value() {
        if (!skip_space()) return peek_fault("EOF while parsing a value");
        switch (cur()) {
            // The first letter has settled the word, so only the rest is compared. In "nullx" the
            // x is left over and becomes the fault of whatever reads next.
            case 'n': ++i_; return word("ull");
            case 't': ++i_; return word("rue");
            case 'f': ++i_; return word("alse");
            case '-': ++i_; return number();
            case '"': ++i_; return string();
            // The bracket isn't taken here; nested() does that after its depth test, so a
            // recursion fault is placed at the bracket.
            case '[': return nested(&DescriptorReader::array_body);
            case '{': return nested(&DescriptorReader::object_body);
            default:
                if (cur() >= '0' && cur() <= '9') return number();
                return peek_fault("expected value");
        }
    }

    DescriptorStep nested(DescriptorStep (DescriptorReader::*body)()) {
        if (--depth_ == 0) return peek_fault("recursion limit exceeded");
        ++i_;
        if (auto f = (this->*body)()) return f;
        ++i_;  // the closing bracket the body stopped at
        // Gives the level back, so that siblings don't add up: "[[],[]]" goes only two deep. After
        // a fault it stays lowered, which no longer matters because reading ends.
        ++depth_;
        return std::nullopt;
    }

    DescriptorStep word(std::string_view rest) {
        for (char expected : rest) {
            if (at_end()) return fault("EOF while parsing a value");
            // The wrong byte is taken before the fault is made, so the position lies one past it.
            if (s_[i_++] != expected) return fault("expected ident");
        }
        return std::nullopt;
    }

    bool digit_here() const { return !at_end() && cur() >= '0' && cur() <= '9'; }
    void skip_digits() {
        while (digit_here()) ++i_;
    }

    // After an optional '-' that is already taken.
    DescriptorStep number() {
        // Steps back over a minus sign, so that the text tested for range below is the whole
        // number.
        const std::size_t start = (i_ > 0 && s_[i_ - 1] == '-') ? i_ - 1 : i_;
        if (at_end()) return fault("EOF while parsing a value");
        const unsigned char first = s_[i_++];
        if (first == '0') {
            // A leading zero must stand alone: "0" and "0.5" pass, "01" doesn't.
            if (digit_here()) return peek_fault("invalid number");
        } else if (first >= '1' && first <= '9') {
            skip_digits();
        } else {
            return fault("invalid number");
        }
        bool is_float = false;
        if (!at_end() && cur() == '.') {
            is_float = true;
            ++i_;
            if (!digit_here()) return at_end() ? peek_fault("EOF while parsing a value") : peek_fault("invalid number");
            skip_digits();
        }
        if (!at_end() && (cur() == 'e' || cur() == 'E')) {
            is_float = true;
            ++i_;
            if (!at_end() && (cur() == '+' || cur() == '-')) ++i_;
            if (!digit_here()) {
                // Takes the wrong byte so that the position falls one past it; "1e" at the end of
                // the text has none to take.
                if (!at_end()) ++i_;
                return fault("invalid number");
            }
            skip_digits();
        }
        // "1e400" becomes infinity and is refused, while "1e-400" is merely too small and passes.
        if (is_float && !fits_double(s_.substr(start, i_ - start))) return fault("number out of range");
        return std::nullopt;
    }

    static bool fits_double(std::string_view text) {
        // strtod needs a terminating zero byte, which a view into the middle of the text doesn't
        // have.
        const std::string copy(text);
        const double value = std::strtod(copy.c_str(), nullptr);
        return !std::isinf(value);
    }

    // After the opening quote.
    DescriptorStep string() {
        const std::size_t start = i_;
        for (;;) {
            if (at_end()) return fault("EOF while parsing a string");
            const unsigned char c = cur();
            if (c == '"') {
                // The raw text between the quotes, with escapes still unread; those are plain
                // ASCII and don't disturb the UTF-8 check.
                const auto raw = s_.substr(start, i_ - start);
                // Taken before the check, so bad UTF-8 is reported just after the closing quote
                // and not at the bad byte.
                ++i_;
                // The text goes to the interface as a JSON string, so it must be UTF-8.
                if (!valid_utf8(raw)) return fault("invalid unicode code point");
                return std::nullopt;
            }
            ++i_;
            // Handling the whole escape here keeps an escaped quote from ending the string.
            if (c == '\\') {
                if (auto f = escape()) return f;
            } else if (c < 0x20) {
                return fault("control character (\\u0000-\\u001F) found while parsing a string");
            }
        }
    }

    DescriptorStep escape() {
        if (at_end()) return fault("EOF while parsing a string");
        switch (s_[i_++]) {
            case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return std::nullopt;
            case 'u': return unicode_escape();
            default: return fault("invalid escape");
        }
    }

    DescriptorStep hex4(unsigned& out) {
        // i_ never exceeds the size, so the subtraction can't wrap. The index goes to the end so
        // that the fault is counted there.
        if (s_.size() - i_ < 4) {
            i_ = s_.size();
            return fault("EOF while parsing a string");
        }
        out = 0;
        bool ok = true;
        for (int k = 0; k < 4; ++k) {
            const char h = s_[i_ + k];
            unsigned d = 0;
            if (h >= '0' && h <= '9') d = h - '0';
            else if (h >= 'a' && h <= 'f') d = h - 'a' + 10;
            else if (h >= 'A' && h <= 'F') d = h - 'A' + 10;
            else ok = false;
            out = out * 16 + d;
        }
        // All four bytes are taken even when one is wrong, so the fault lies behind the group and
        // not at the bad digit.
        i_ += 4;
        if (!ok) return fault("invalid escape");
        return std::nullopt;
    }

    DescriptorStep unicode_escape() {
        unsigned first = 0;
        if (auto f = hex4(first)) return f;
        // A low surrogate can't come first; it is valid only as the second half of a pair.
        if (first >= 0xDC00 && first <= 0xDFFF) return fault("lone leading surrogate in hex escape");
        // Anything that isn't a high surrogate is a full character by itself.
        if (first < 0xD800 || first > 0xDBFF) return std::nullopt;
        // A high surrogate needs a second escape right behind it: D83D followed by DE00 passes,
        // D83D followed by a letter doesn't.
        for (char expected : {'\\', 'u'}) {
            if (at_end()) return fault("EOF while parsing a string");
            if (s_[i_++] != expected) return fault("unexpected end of hex escape");
        }
        unsigned second = 0;
        if (auto f = hex4(second)) return f;
        if (second < 0xDC00 || second > 0xDFFF) return fault("lone leading surrogate in hex escape");
        return std::nullopt;
    }

    static bool valid_utf8(std::string_view text) {
        std::size_t k = 0;
        while (k < text.size()) {
            const auto b = static_cast<unsigned char>(text[k]);
            std::size_t len = 0;
            unsigned cp = 0;
            if (b < 0x80) { ++k; continue; }
            // C0 and C1 could only begin overlong forms, so two-byte sequences start at C2.
            if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1F; }
            else if (b >= 0xE0 && b <= 0xEF) { len = 3; cp = b & 0x0F; }
            else if (b >= 0xF0 && b <= 0xF4) { len = 4; cp = b & 0x07; }
            else return false;
            // Refuses a sequence cut off by the end of the string before its missing bytes would
            // be read.
            if (text.size() - k < len) return false;
            for (std::size_t m = 1; m < len; ++m) {
                const auto c = static_cast<unsigned char>(text[k + m]);
                if ((c & 0xC0) != 0x80) return false;
                // Each following byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
                cp = (cp << 6) | (c & 0x3F);
            }
            // Overlong forms, surrogates and values past U+10FFFF.
            if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
            k += len;
        }
        return true;
    }

    // After '['; stops at the closing ']'.
    DescriptorStep array_body() {
        for (bool first = true;; first = false) {
            if (!skip_space()) return peek_fault("EOF while parsing a list");
            // Ends both an empty array and one whose last value has just been read.
            if (cur() == ']') return std::nullopt;
            if (!first) {
                if (cur() != ',') return peek_fault("expected `,` or `]`");
                ++i_;
                if (!skip_space()) return peek_fault("EOF while parsing a value");
                // Tested again after the comma, so "[1,]" is named a trailing comma and not a
                // missing value.
                if (cur() == ']') return peek_fault("trailing comma");
            }
            if (auto f = value()) return f;
        }
    }

    // After '{'; stops at the closing '}'.
    DescriptorStep object_body() {
        for (bool first = true;; first = false) {
            if (!skip_space()) return peek_fault("EOF while parsing an object");
            if (cur() == '}') return std::nullopt;
            if (!first) {
                if (cur() != ',') return peek_fault("expected `,` or `}`");
                ++i_;
                if (!skip_space()) return peek_fault("EOF while parsing a value");
                if (cur() == '}') return peek_fault("trailing comma");
            }
            if (cur() != '"') return peek_fault("key must be a string");
            ++i_;
            // Keys pass the same checks as string values. They aren't kept, so a repeated key
            // isn't noticed.
            if (auto f = string()) return f;
            if (!skip_space()) return peek_fault("EOF while parsing an object");
            if (cur() != ':') return peek_fault("expected `:`");
            ++i_;
            if (auto f = value()) return f;
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
    int depth_ = kNestingBudget;
};

// Line counted from 1; column as the number of bytes since the line began.
std::string describe_descriptor_fault(std::string_view text, const DescriptorFault& f) {
    const auto before = text.substr(0, f.at);
    const auto newline = before.rfind('\n');
    const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
    // The count includes the newline just before line_start, hence the 1 for the first line.
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
    return std::string(f.text) + " at line " + std::to_string(line) + " column " + std::to_string(f.at - line_start);
}

}  // namespace

tl::expected<void, AppError> parse_view_descriptor(std::string_view plugin_id, std::string_view descriptor) {
    DescriptorReader reader(descriptor);
    if (auto f = reader.read_document())
        return tl::unexpected(AppError::other("plugin " + std::string(plugin_id) +
                                              ": invalid view descriptor: " + describe_descriptor_fault(descriptor, *f)));
    return {};
}

}  // namespace larkspin::plugins_ui
