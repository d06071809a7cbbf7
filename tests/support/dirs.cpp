#include "support/dirs.hpp"

namespace larkspin::test {

const std::filesystem::path& source_dir() {
    static const std::filesystem::path dir{LARKSPIN_SOURCE_DIR};
    return dir;
}

const std::filesystem::path& build_dir() {
    static const std::filesystem::path dir{LARKSPIN_BUILD_DIR};
    return dir;
}

}  // namespace larkspin::test
