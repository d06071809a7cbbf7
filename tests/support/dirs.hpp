#pragma once
// Where this build's source tree and build tree are, for tests that read files
// from the sources or start programs of the build. Only dirs.cpp is compiled with
// the two locations, so no other test object depends on where the tree lives.
#include <filesystem>

namespace larkspin::test {

// The top of the source tree.
const std::filesystem::path& source_dir();
// The top of the build tree.
const std::filesystem::path& build_dir();

}  // namespace larkspin::test
