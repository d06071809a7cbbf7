/*
 * Maps refusals to names, numeric marks and notice codes, and rewraps errors as refused ones while
 * keeping their text. The marks can be turned back into reasons, so the two conversion functions
 * must change together.
 */
#include "core/audio/exclusive/refusal.hpp"

namespace larkspin::exclusive {

std::string_view refusal_name(ExclusiveRefusal r) noexcept {
    switch (r) {
        case ExclusiveRefusal::Busy: return "busy";
        case ExclusiveRefusal::NotAllowed: return "not-allowed";
        case ExclusiveRefusal::Format: return "format";
        case ExclusiveRefusal::Unknown: return "unknown";
    }
    return "unknown";
}

// An explicit reason takes precedence; kind stands in when there is none.
ExclusiveRefusal refusal_reason(const ExclusiveError& e) noexcept { return e.reason.value_or(e.kind); }

ExclusiveError refused_from(const ExclusiveError& e, ExclusiveRefusal reason) {
    return ExclusiveError::refused(reason, e.text);
}

std::uint8_t fallback_code(const ExclusiveError& e) noexcept {
    // Adding 1 keeps 0 free, which the reverse function reads as no refusal: an enumerator of
    // value 2 becomes mark 3.
    return static_cast<std::uint8_t>(static_cast<unsigned>(e.reason.value_or(ExclusiveRefusal::Unknown)) + 1);
}

std::optional<ExclusiveRefusal> refusal_of_fallback_code(std::uint8_t mark) noexcept {
    // Relies on Unknown having the highest enumerator value; a reason numbered above it would come
    // back as nullopt.
    constexpr auto kHighest = static_cast<unsigned>(ExclusiveRefusal::Unknown) + 1;
    if (mark == 0 || mark > kHighest) return std::nullopt;
    return static_cast<ExclusiveRefusal>(mark - 1);
}

std::string_view fallback_notice_code(ExclusiveRefusal reason, bool dop) noexcept {
    if (dop) return "dop-refused";
    switch (reason) {
        case ExclusiveRefusal::Busy: return "exclusive-refused-busy";
        case ExclusiveRefusal::NotAllowed: return "exclusive-refused-not-allowed";
        case ExclusiveRefusal::Format: return "exclusive-refused-format";
        case ExclusiveRefusal::Unknown: break;
    }
    return "exclusive-refused";
}

}  // namespace larkspin::exclusive
