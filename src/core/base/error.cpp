/*
 * Failures become text in two forms, one for display and one for logs, each made by visiting the
 * same variant with a lambda per alternative; a new alternative does not compile until both visits
 * handle it. The IoError builders all go through from(), so the system's wording is made in one
 * place. An Io error's context appears in the debug form but not in the display text.
 */
#include "core/base/error.hpp"

#include "core/base/overloaded.hpp"

// Plain string building rather than the formatting library: the `larkspin` command
// links this module and loads nothing beyond the C++ runtime.
namespace larkspin {
namespace {

// Digits come out lowest first, so each is inserted at the front: 31 gives "f", then "1f". The
// do-while makes 0 yield "0" rather than an empty text.
std::string lower_hex(unsigned value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[value % 16]);
        value /= 16;
    } while (value != 0);
    return out;
}

}  // namespace

IoError IoError::from(std::error_code ec, std::string context) {
    std::string text = ec.message();
    // Only these two categories hold operating system error numbers; a value from another category
    // would be misleading under that label.
    if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
        text += " (os error " + std::to_string(ec.value()) + ")";
    }
    return IoError{std::move(text), ec, std::move(context)};
}

IoError IoError::explained(std::error_code ec, std::string_view words, std::string context) {
    IoError error = from(ec, std::move(context));
    // The words go in front after from() has run, so the code and the context stay as they were
    // set.
    error.message = std::string(words) + ": " + error.message;
    return error;
}

std::string IoError::described() const { return context.empty() ? message : context + ": " + message; }

IoError IoError::from_errno(int err, std::string context) {
    return from(std::error_code(err, std::generic_category()), std::move(context));
}

std::string debug_quote(std::string_view text) {
    std::string out = "\"";
    // Read as unsigned char: where char is signed, bytes from 0x80 up would be negative and pass
    // the control character test below. As it is, UTF-8 sequences are copied unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) out += "\\u{" + lower_hex(c) + "}";
                else out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string debug_optional(const std::optional<std::int64_t>& number) {
    return number ? std::to_string(*number) : std::string("none");
}

// A present text is quoted and a missing one is not, so the text "none" stays distinct from no
// value.
std::string debug_optional(const std::optional<std::string>& text) {
    return text ? debug_quote(*text) : std::string("none");
}

std::string CoreError::to_string() const {
    // std::visit needs one return type from every lambda, hence the explicit std::string around
    // the bare literal.
    return std::visit(
        Overloaded{
            [](const Database& e) { return "database error: " + e.error.message; },
            [](const Io& e) { return "io error: " + e.error.message; },
            [](const ProfileNotFound& e) { return "profile not found: id=" + std::to_string(e.id); },
            [](const NoActiveProfile&) { return std::string("no profile is currently active"); },
            [](const Audio& e) { return "audio error: " + e.message; },
            [](const Other& e) { return e.message; },
        },
        value_);
}

std::string CoreError::debug() const {
    return std::visit(
        Overloaded{
            [](const Database& e) { return "Database(" + debug_quote(e.error.message) + ")"; },
            [](const Io& e) { return "Io(" + debug_quote(e.error.described()) + ")"; },
            [](const ProfileNotFound& e) { return "ProfileNotFound(" + std::to_string(e.id) + ")"; },
            [](const NoActiveProfile&) { return std::string("NoActiveProfile"); },
            [](const Audio& e) { return "Audio(" + debug_quote(e.message) + ")"; },
            [](const Other& e) { return "Other(" + debug_quote(e.message) + ")"; },
        },
        value_);
}

}  // namespace larkspin
