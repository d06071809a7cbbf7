#pragma once
// What the interface asks for when it starts an internet radio station or another
// plain audio stream: the address and the display data it comes with.
#include <optional>
#include <string>

namespace larkspin::radio {

struct StreamRequest {
    std::string url;  // exactly as the interface sent it
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> artwork_url;
    std::optional<std::string> ext_hint;  // a file-extension hint for the stream's format
};

}  // namespace larkspin::radio
