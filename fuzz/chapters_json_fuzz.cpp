// Chapters documents from anywhere: the reader never crashes and answers none or
// a list in normal form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/podcast/chapters_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace larkspin::podcast;
    const auto chapters = parse_json_chapters(std::string_view(reinterpret_cast<const char*>(data), size));
    if (chapters && normalise_chapters(*chapters) != *chapters) std::abort();
    return 0;
}
