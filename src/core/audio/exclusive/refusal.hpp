#pragma once
// Why an exclusive open was refused, and the error every exclusive step reports.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/audio/exclusive/device_error.hpp"

namespace larkspin::exclusive {

std::string_view refusal_name(ExclusiveRefusal r) noexcept;

// Either a plain audio failure (no reason) or a refused open (reason set). Both
// display as "audio error: " + text; `text` is the detail of a refused open.
// `kind` is the reason the failure would give a refusal, set by the step that
// fails; nothing reads the text to find it.
struct ExclusiveError {
    std::string text;
    std::optional<ExclusiveRefusal> reason;
    ExclusiveRefusal kind = ExclusiveRefusal::Unknown;

    static ExclusiveError audio(std::string text, ExclusiveRefusal kind = ExclusiveRefusal::Unknown) {
        return {std::move(text), std::nullopt, kind};
    }
    // A device step that failed: `step` followed by the device's text, of the kind
    // the device layer gave the failure.
    static ExclusiveError device(std::string_view step, const DeviceError& e) {
        return audio(std::string(step) + e.text, e.refusal);
    }
    static ExclusiveError refused(ExclusiveRefusal reason, std::string detail) {
        return {std::move(detail), reason, reason};
    }
    bool is_refused() const noexcept { return reason.has_value(); }
    std::string display() const { return "audio error: " + text; }
};

// A refused error's own reason, else the failure's kind.
ExclusiveRefusal refusal_reason(const ExclusiveError& e) noexcept;

// Whether `candidate` should replace `kept` as the most telling reason so far.
constexpr bool outranks_or_ties(ExclusiveRefusal candidate, ExclusiveRefusal kept) noexcept {
    return (static_cast<unsigned>(kept) ^ 3u) <= (static_cast<unsigned>(candidate) ^ 3u);
}

// The more telling of two reasons.
constexpr ExclusiveRefusal more_telling(ExclusiveRefusal a, ExclusiveRefusal b) noexcept {
    return outranks_or_ties(b, a) ? b : a;
}

// The refused error handed to the opener: the text of e as detail, with `reason`.
ExclusiveError refused_from(const ExclusiveError& e, ExclusiveRefusal reason);

// The fallback mark the opener stores when shared output replaces a refused
// exclusive open: the refusal code + 1 (a plain audio failure counts as unknown).
std::uint8_t fallback_code(const ExclusiveError& e) noexcept;

// The refusal a stored fallback mark stands for; none for 0 (no fallback) or a
// mark outside the codes.
std::optional<ExclusiveRefusal> refusal_of_fallback_code(std::uint8_t mark) noexcept;

// The "player:notice" code text announcing that fallback.
std::string_view fallback_notice_code(ExclusiveRefusal reason, bool dop) noexcept;

}  // namespace larkspin::exclusive
