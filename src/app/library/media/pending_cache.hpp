#pragma once
// Stand-in for the download cache until it lands; removed with the merge.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/public_url.hpp"

namespace larkspin::motion_cache {

struct MediaCacheError {
    enum class Kind : std::uint8_t { Refused, Failed };
    Kind kind = Kind::Failed;
    std::string message;
};

inline bool is_safe_remote_url(std::string_view url) {
    return url.starts_with("https://") && text::is_public_http_url(url);
}

}  // namespace larkspin::motion_cache
