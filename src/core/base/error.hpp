#pragma once
// The error of the core library. Its display text is the sentence a user sees;
// the debug form goes to log records.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace larkspin {

// An error of the SQLite access layer, with the text SQLite gave.
struct DatabaseError {
    // Where the failure came from: only Engine errors carry SQLite's code, and only
    // they can be busy or locked failures worth a retry.
    enum class Kind : std::uint8_t { Engine, PoolTimedOut, PoolClosed, Decode };

    std::string message;
    int code = 0;  // SQLite's extended result code, 0 when not from SQLite
    Kind kind = Kind::Engine;
};

// A failed file or socket operation. What failed and where (the operation and
// its path) is kept apart from the failure's own text: the display text a user
// sees is the system's text alone ("No space left on device (os error 28)"),
// while log records carry both through described() and the debug forms.
struct IoError {
    std::string message;  // the system's text, or the failure's own words
    std::error_code code;
    std::string context;  // "copying /p/data.db"; empty when nothing was said

    // The system's text for `ec`, with `context` kept beside it.
    static IoError from(std::error_code ec, std::string context = {});
    // From an errno value, as from() words it.
    static IoError from_errno(int err, std::string context = {});
    // A failure in words of its own followed by the system's text ("the file
    // shrank: Input/output error (os error 5)"): the words are the message, shown
    // to the user, not context.
    static IoError explained(std::error_code ec, std::string_view words, std::string context = {});

    // The context, ": " and the message; the message alone without context.
    std::string described() const;
};

class CoreError {
public:
    struct Database { DatabaseError error; };
    struct Io { IoError error; };
    struct ProfileNotFound { std::int64_t id; };
    struct NoActiveProfile {};
    struct Audio { std::string message; };
    struct Other { std::string message; };
    using Variant = std::variant<Database, Io, ProfileNotFound, NoActiveProfile, Audio, Other>;

    CoreError(Variant v) : value_(std::move(v)) {}  // NOLINT: implicit by design
    static CoreError other(std::string message) { return CoreError(Other{std::move(message)}); }

    const Variant& value() const { return value_; }
    std::string to_string() const;  // display text
    std::string debug() const;      // diagnostic form for logs

private:
    Variant value_;
};

// Writes `text` as a quoted diagnostic string ("a \"b\"\n" style escapes).
std::string debug_quote(std::string_view text);

// An optional value in its diagnostic form: the number, or the text as
// debug_quote writes it; "none" when there is no value.
std::string debug_optional(const std::optional<std::int64_t>& number);
std::string debug_optional(const std::optional<std::string>& text);

}  // namespace larkspin
