#pragma once
// Where the installation keeps its resources: beside the program's own file
// (the installation puts the shipped plug-ins in a "plugins" folder there).
#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::startup {

// The resource `name` beside the running program, whether or not it exists;
// the reason when the program's own path cannot be read.
tl::expected<std::filesystem::path, std::string> installation_resource(std::string_view name);

}  // namespace larkspin::startup
