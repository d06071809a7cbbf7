// Feed bytes from anywhere: decoding either refuses or gives valid UTF-8, and a
// feed that is already valid UTF-8 without a declaration comes back unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "core/base/utf8_valid.hpp"
#include "core/podcast/feed/feed_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace larkspin;
    const auto text = feed::decode_feed_text(std::span(data, size));
    if (text && !base::is_valid_utf8(*text)) std::abort();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (base::is_valid_utf8(bytes) && bytes.find("<?xml") == std::string_view::npos && !bytes.starts_with("\xEF\xBB\xBF") &&
        (!text || *text != bytes))
        std::abort();
    return 0;
}
