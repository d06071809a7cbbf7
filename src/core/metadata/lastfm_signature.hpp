#pragma once
// The request signature of Last.fm's signed calls ("api_sig"): the service
// recomputes it from the parameters it receives and the shared secret it holds,
// so the byte order and the hashing are fixed by the service.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larkspin::metadata::lastfm {

using SignedParams = std::vector<std::pair<std::string, std::string>>;

// The parameters sorted by name as byte strings (a stable sort), each name then
// its value concatenated, the shared secret appended, and the MD5 of those bytes
// in lower-case hexadecimal (32 characters). "format" and "api_sig" are never
// among the parameters.
std::string api_signature(const SignedParams& params, std::string_view secret);

}  // namespace larkspin::metadata::lastfm
