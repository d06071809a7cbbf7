#pragma once
// Saving the share image the interface composed: the web view cannot write files,
// so it hands over the finished bytes and the target the user chose. The bytes
// are stored as received; nothing decodes or checks them.
#include <cstdint>
#include <filesystem>
#include <span>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::library::share_image {

// Writes the bytes to `target` as a whole: missing folders are created, the
// bytes go to a partial file that is flushed and then moved over the target, so
// an existing file is replaced, never truncated in place. Fails with
// "share image write: " and the input/output error. Blocking.
tl::expected<void, AppError> save_share_image(std::span<const std::uint8_t> bytes,
                                              const std::filesystem::path& target);

}  // namespace larkspin::library::share_image
