/*
 * Reduces names to a comparison form and compares names only in that form. normalize_name
 * lower-cases the text where needed, then one walk turns each character into a letter, a word
 * break or nothing and hands it to a writer that holds spaces back. names_match builds both forms
 * itself, while is_credit_extension expects forms that are already built.
 */
#include "core/text/name_match.hpp"

#include "core/base/utf8.hpp"
#include "core/text/fold.hpp"
#include "core/unicode/case_map.hpp"
#include "core/unicode/properties.hpp"

namespace larkspin::name_match {
namespace {

// Only these accented letters fold; every other one keeps its identity, so
// "Łódź" and "Lodz" stay different names.
constexpr char32_t folded_letter(char32_t c) noexcept {
    // Expects lower-case input, so capitals are not listed. The range stops before 0xE6 (æ), which
    // therefore stays.
    if ((c >= 0xE0 && c <= 0xE5) || c == 0x101 || c == 0x105) return 'a';
    if (c == 0xE7 || c == 0x107 || c == 0x10D) return 'c';
    if ((c >= 0xE8 && c <= 0xEB) || c == 0x113 || c == 0x119 || c == 0x11B) return 'e';
    if ((c >= 0xEC && c <= 0xEF) || c == 0x12B) return 'i';
    if (c == 0xF1 || c == 0x144) return 'n';
    if ((c >= 0xF2 && c <= 0xF6) || c == 0xF8 || c == 0x14D) return 'o';
    if ((c >= 0xF9 && c <= 0xFC) || c == 0x16B) return 'u';
    if (c == 0xFD || c == 0xFF) return 'y';
    if (c == 0x15B || c == 0x161) return 's';
    if (c == 0x17A || c == 0x17C || c == 0x17E) return 'z';
    // Handing back the input tells form_of_lowered that nothing was folded; the results above must
    // stay ASCII, because it casts them to char.
    return c;
}

constexpr bool is_ascii_word_char(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A separator only sets a flag, and the space is written just before the next character. Runs of
// separators thus give one space, and a trailing one is never written.
class FormWriter {
public:
    explicit FormWriter(std::size_t capacity) { out_.reserve(capacity); }
    void separator() noexcept { pending_space_ = true; }
    void ascii(char c) {
        space_if_pending();
        out_ += c;
    }
    void code_point(char32_t c) {
        space_if_pending();
        base::append_utf8(out_, c);
    }
    // Breaks on both sides make "a&b" read "a and b", the same form as "a & b".
    void word_and() {
        separator();
        space_if_pending();
        out_ += "and";
        separator();
    }
    std::string take() { return std::move(out_); }

private:
    void space_if_pending() {
        // With nothing written yet the flag is cleared without a space, so no form starts with
        // one.
        if (pending_space_ && !out_.empty()) out_ += ' ';
        pending_space_ = false;
    }
    std::string out_;
    bool pending_space_ = false;
};

// The walk over text whose letters outside ASCII are already lower case.
std::string form_of_lowered(std::string_view lowered) {
    FormWriter writer(lowered.size());
    std::size_t at = 0;
    while (at < lowered.size()) {
        char byte = lowered[at];
        if (static_cast<unsigned char>(byte) < 0x80) {
            // Needed because normalize_name skips the Unicode lower-casing for pure ASCII text.
            if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
            ++at;
            if (is_ascii_word_char(byte)) writer.ascii(byte);
            else if (byte == '&') writer.word_and();
            else writer.separator();
            continue;
        }
        const char32_t c = text::next_code_point(lowered, at);
        // A dropped mark is no separator, so the letters around it stay in one word.
        if (text::is_dropped_mark(c)) continue;
        const char32_t folded = folded_letter(c);
        if (folded != c) writer.ascii(static_cast<char>(folded));
        else if (unicode::is_alphabetic_or_numeric(c)) writer.code_point(c);
        else writer.separator();
    }
    return writer.take();
}

bool is_ascii(std::string_view text) noexcept {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::string normalize_name(std::string_view name) {
    // ASCII lower-cases byte by byte during the walk; skipping the Unicode
    // mapping keeps the common case cheap.
    if (is_ascii(name)) return form_of_lowered(name);
    return form_of_lowered(unicode::to_lower(name));
}

bool is_credit_extension(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty() || a.size() == b.size()) return false;
    const std::string_view shorter = a.size() < b.size() ? a : b;
    const std::string_view longer = a.size() < b.size() ? b : a;
    // The sizes differ here, so the index lies inside the longer name.
    if (!longer.starts_with(shorter) || longer[shorter.size()] != ' ') return false;
    std::string_view word = longer.substr(shorter.size() + 1);
    // With "a" and "a feat b" this leaves "feat"; "a featured" leaves "featured", which does not
    // count.
    word = word.substr(0, word.find(' '));
    return word == "ft" || word == "and" || word == "with" || word == "feat" || word == "featuring";
}

bool names_match(std::string_view a, std::string_view b) {
    const std::string left = normalize_name(a);
    const std::string right = normalize_name(b);
    // Names made only of punctuation have an empty form and match nothing, not even themselves.
    if (left.empty() || right.empty()) return false;
    return left == right || is_credit_extension(left, right);
}

}  // namespace larkspin::name_match
