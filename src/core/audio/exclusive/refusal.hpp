#pragma once
// Why an exclusive open was refused, and the error every exclusive step reports.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::exclusive {

// The numbering is the stored code; a lower code outranks a higher one.
enum class ExclusiveRefusal : std::uint8_t { Busy = 0, NotAllowed = 1, Format = 2, Unknown = 3 };

std::string_view refusal_name(ExclusiveRefusal r) noexcept;

// Either a plain audio failure (no reason) or a refused open (reason set). Both
// display as "audio error: " + text; `text` is the detail of a refused open.
struct ExclusiveError {
    std::string text;
    std::optional<ExclusiveRefusal> reason;

    static ExclusiveError audio(std::string text) { return {std::move(text), std::nullopt}; }
    static ExclusiveError refused(ExclusiveRefusal reason, std::string detail) { return {std::move(detail), reason}; }
    bool is_refused() const noexcept { return reason.has_value(); }
    std::string display() const { return "audio error: " + text; }
};

// Reads the reason from a refused error's own reason, else from the result code
// (eight hex digits) or the step named in the display text.
ExclusiveRefusal refusal_reason(const ExclusiveError& e);

// Whether `candidate` should replace `kept` as the most telling reason so far.
constexpr bool outranks_or_ties(ExclusiveRefusal candidate, ExclusiveRefusal kept) noexcept {
    return (static_cast<unsigned>(kept) ^ 3u) <= (static_cast<unsigned>(candidate) ^ 3u);
}

// The refused error handed to the opener: the text of e as detail, with `reason`.
ExclusiveError refused_from(const ExclusiveError& e, ExclusiveRefusal reason);

// The fallback mark the opener stores when shared output replaces a refused
// exclusive open: the refusal code + 1 (a plain audio failure counts as unknown).
std::uint8_t fallback_code(const ExclusiveError& e) noexcept;

// The "player:notice" code text announcing that fallback.
std::string_view fallback_notice_code(ExclusiveRefusal reason, bool dop) noexcept;

}  // namespace larkspin::exclusive
