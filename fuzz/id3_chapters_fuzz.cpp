// Tag bytes from anywhere: the reader never crashes, reads the same list from a
// buffer and from a stream, and answers the normal form.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>

#include "core/podcast/id3_chapters.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace larkspin::podcast;
    const auto bytes = std::span(data, size);
    const auto chapters = id3_chapters::from_bytes(bytes, id3_chapters::kChapterByteBudget);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    if (id3_chapters::from_reader(in, id3_chapters::kChapterByteBudget) != chapters) std::abort();
    if (normalise_chapters(chapters) != chapters) std::abort();
    return 0;
}
