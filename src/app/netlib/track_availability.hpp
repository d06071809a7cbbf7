#pragma once
// Whether a track can be read without its network share, and the text of a
// failed open that tells a lost network source from a broken file.
#include <string>
#include <string_view>

namespace larkspin::netlib {

// True for a path that is not a network location (whether or not the file
// exists); for a network location, true only when the loaded profile's cache
// holds a finished, non-empty copy of it.
bool cached_local_file(std::string_view path);

inline constexpr std::string_view kSourceLostPrefix = "network source unreachable";

// "network source unreachable: " + text for a network track whose registered
// source is not usable (or while offline mode is on); `text` unchanged otherwise.
std::string explain_open_failure(std::string_view path, std::string_view text);

}  // namespace larkspin::netlib
