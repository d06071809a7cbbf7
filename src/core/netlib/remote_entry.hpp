#pragma once
// One entry of a folder on a network source.
#include <cstdint>
#include <string>

namespace larkspin::netlib {

struct RemoteEntry {
    std::string name;             // one path segment, safe by netlib_uri::is_safe_path
    std::uint64_t size = 0;       // bytes; 0 for a folder in a listing
    std::int64_t modified_ms = 0; // milliseconds since 1970-01-01 UTC; 0 when unknown
    bool is_dir = false;
    friend bool operator==(const RemoteEntry&, const RemoteEntry&) = default;
};

}  // namespace larkspin::netlib
