/*
 * Decides whether an error is a quota refusal by unwrapping the client's error down to the
 * service's error object, then testing that object's code and, failing that, its message.
 */
#include "core/deezer/quota.hpp"

#include <algorithm>

#include "core/base/strings.hpp"

namespace larkspin::deezer {
namespace {

constexpr std::int64_t kQuotaErrorCode = 4;

bool quota_contains_word(std::string_view message) {
    constexpr std::string_view word = "quota";
    // Only the message side is lowered, so the word itself must stay in lower case.
    const auto it = std::search(message.begin(), message.end(), word.begin(), word.end(), [](char a, char b) {
        return base::to_lower_ascii(a) == b;
    });
    return it != message.end();
}

}  // namespace

bool is_quota_error(const DeezerError& error) {
    const auto* refused = std::get_if<DeezerError::Api>(&error.value);
    return refused != nullptr && is_quota_error(refused->error);
}

bool is_quota_error(const DeezerApiError& error) {
    // An absent code compares unequal to 4 and falls through to the message.
    if (error.code == kQuotaErrorCode) return true;
    return error.message && quota_contains_word(*error.message);
}

}  // namespace larkspin::deezer
