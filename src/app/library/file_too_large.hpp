#pragma once
// The refusal of a file over a size limit, as every library command that takes a
// file from the user words it: coded file_too_large, "file too large: <size> (max
// <limit>)" with the parameter "max"; the size is left out when it could not be read.
#include <cstdint>
#include <optional>

#include "app/base/error.hpp"

namespace larkspin::library {

AppError file_too_large(std::optional<std::uint64_t> size, std::uint64_t limit);

}  // namespace larkspin::library
