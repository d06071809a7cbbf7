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

ExclusiveRefusal refusal_reason(const ExclusiveError& e) {
    if (e.reason) return *e.reason;
    std::string text = e.display();
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const auto has = [&](std::string_view needle) { return text.find(needle) != std::string::npos; };
    if (has("8889000A")) return ExclusiveRefusal::Busy;
    if (has("8889000E")) return ExclusiveRefusal::NotAllowed;
    if (has("88890008")) return ExclusiveRefusal::Format;
    if (has("IS_SUPPORTED REJECTED")) return ExclusiveRefusal::Format;
    if (has("NO USABLE SAMPLE RATE")) return ExclusiveRefusal::Format;
    return ExclusiveRefusal::Unknown;
}

ExclusiveError refused_from(const ExclusiveError& e, ExclusiveRefusal reason) {
    return ExclusiveError::refused(reason, e.text);
}

std::uint8_t fallback_code(const ExclusiveError& e) noexcept {
    return static_cast<std::uint8_t>(static_cast<unsigned>(e.reason.value_or(ExclusiveRefusal::Unknown)) + 1);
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
