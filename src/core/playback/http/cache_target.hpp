#pragma once
// Where a stream's body is recorded while it plays: the cache folder and the
// name the finished recording takes there.
#include <filesystem>
#include <string>

namespace larkspin::http_source {

struct CacheTarget {
    std::filesystem::path dir;
    std::string file_name;
    bool operator==(const CacheTarget&) const = default;
};

}  // namespace larkspin::http_source
