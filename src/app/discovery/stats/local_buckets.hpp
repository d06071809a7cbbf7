#pragma once
// Grouped local-time texts ("%H", "%m") read back into fixed buckets.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::discovery::stats {

// The bucket a grouped text names: its unsigned decimal value minus `first`
// when that lies in [0, count); none for any other text.
std::optional<std::size_t> bucket_index(const std::optional<std::string>& text, std::size_t first, std::size_t count);

}  // namespace larkspin::discovery::stats
