#pragma once
// Whether Deezer refused a request for its quota rather than for the request itself.
#include "core/deezer/errors.hpp"

namespace larkspin::deezer {

// True for a refusal whose error code is 4 or whose message contains "quota" in
// any letter case; false for every other error.
bool is_quota_error(const DeezerError& error);
bool is_quota_error(const DeezerApiError& error);

}  // namespace larkspin::deezer
