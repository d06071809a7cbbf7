/*
 * Converts a UTF-8 domain to ASCII with an ICU UTS #46 instance that lives for one call, then
 * filters the reported errors by a mask.
 */
#include "core/unicode/idna.hpp"

#include <unicode/uidna.h>

#include <cstdint>
#include <memory>

namespace larkspin::unicode {

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    struct IdnaClose {
        void operator()(UIDNA* idna) const noexcept { uidna_close(idna); }
    };
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, IdnaClose> idna(uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status));
    if (U_FAILURE(status)) return std::nullopt;
    std::string out(domain.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t n = uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<std::int32_t>(domain.size()),
                                                  out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
    // The status covers failures of the call itself. Problems with the domain's labels leave it
    // successful and appear in info.errors, so both need a check.
    if (U_FAILURE(status)) return std::nullopt;
    constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                       UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                       UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if ((info.errors & ~kIgnored) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    // An empty domain reaches this point, because its empty-label error is among the ignored ones.
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace larkspin::unicode
