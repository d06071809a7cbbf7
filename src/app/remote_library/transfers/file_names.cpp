#include "app/remote_library/transfers/file_names.hpp"

#include <chrono>

#include "core/hash/blake3.hpp"
#include "core/io/cache_folder.hpp"
#include "core/io/cached_file.hpp"

namespace larkspin::remote_library::transfers {

std::string stream_cache_name(std::string_view track_id, std::string_view format_word, std::uint32_t bitrate,
                            std::string_view extension) {
    std::string key(track_id);
    key += ':';
    key += format_word;
    key += ':';
    key += std::to_string(bitrate);
    return blake3::hex(blake3::hash(key)) + "." + fs_util::cache_extension(extension);
}

std::string file_name_for(std::string_view track_id, std::string_view suffix) {
    return blake3::hex(blake3::hash(track_id)) + "." + fs_util::cache_extension(suffix);
}

std::string in_flight_name(std::string_view final_name) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto clock_text = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    const std::string nonce = blake3::hex(blake3::hash(clock_text)).substr(0, io::kInFlightTagDigits);
    return std::string(final_name) + "." + nonce + std::string(io::kInFlightSuffix);
}

}  // namespace larkspin::remote_library::transfers
