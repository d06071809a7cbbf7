#pragma once
// File names as text for names shown to the user and names the import makes:
// bytes that are not UTF-8 become U+FFFD.
#include <string>
#include <string_view>

namespace larkspin::drop_import {

std::string lossy_text(std::string_view bytes);

}  // namespace larkspin::drop_import
