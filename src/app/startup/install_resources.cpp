/*
 * Joins a name to the folder that the kernel's /proc/self/exe link gives, so neither the working
 * directory nor argv[0] affects the result.
 */
#include "app/startup/install_resources.hpp"

#include <system_error>

namespace larkspin::startup {

tl::expected<std::filesystem::path, std::string> installation_resource(std::string_view name) {
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return tl::unexpected("cannot read the program's own path: " + ec.message());
    return program.parent_path() / std::string(name);
}

}  // namespace larkspin::startup
