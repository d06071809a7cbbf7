#include "support/deep_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "core/base/unique_fd.hpp"
#include "support/byte_files.hpp"

namespace larkspin::test {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool write_at(int folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    base::UniqueFd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd) return false;
    const bool written = ::write(fd.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return fd.close() && written;
}

}  // namespace

std::vector<std::filesystem::path> make_deep_folders(const std::filesystem::path& root, std::size_t depth,
                                                     std::size_t name_length, const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = read_file(file);
    std::vector<std::filesystem::path> folders;
    base::UniqueFd at(::open(root.c_str(), kFolderFlags));
    std::filesystem::path path = root;
    for (std::size_t level = 0; level < depth && at.get() >= 0; ++level) {
        std::string name = "level-" + std::to_string(level) + "-";
        name.resize(name_length, 'x');
        if (::mkdirat(at.get(), name.c_str(), 0755) != 0) return {};
        at = base::UniqueFd(::openat(at.get(), name.c_str(), kFolderFlags));
        path /= name;
        folders.push_back(path);
    }
    if (at.get() < 0 || !write_at(at.get(), file.filename().string(), bytes)) return {};
    return folders;
}

bool opens_by_path(const std::filesystem::path& path) { return path.native().size() < PATH_MAX; }

}  // namespace larkspin::test
