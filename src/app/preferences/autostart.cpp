#include "app/preferences/autostart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "core/base/atomic_write.hpp"
#include "core/base/write_all.hpp"
#include "platform/context/identity.hpp"

namespace larkspin::autostart {

namespace fs = std::filesystem;

namespace {

std::string system_text(int err) { return std::generic_category().message(err); }

std::string failure(std::string_view what, const fs::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + system_text(err);
}

// One argument of an Exec line: always quoted, with the four characters the
// quoting rules reserve escaped; then the backslashes of the result doubled and
// "%" doubled, as the value escapes of a desktop file require.
std::string exec_argument(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (const char c : quoted) {
        if (c == '\\') value += "\\\\";
        else if (c == '%') value += "%%";
        else value += c;
    }
    return value;
}

}  // namespace

tl::expected<Entry, std::string> user_entry() {
    fs::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && fs::path(xdg).is_absolute()) {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        config = fs::path(home) / ".config";
    } else {
        return tl::unexpected(std::string("no configuration folder: neither XDG_CONFIG_HOME nor HOME is set"));
    }
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return tl::unexpected("cannot find the program's own path: " + ec.message());
    return Entry{config / "autostart" / (std::string(context::kIdentifier) + ".desktop"), std::move(exe)};
}

tl::expected<std::string, std::string> desktop_file_text(const fs::path& executable) {
    const std::string path = executable.string();
    if (path.find_first_of("\r\n") != std::string::npos) {
        return tl::unexpected(std::string("the program's path holds a line break and cannot start it"));
    }
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=";
    text += context::kProductName;
    text += "\nExec=" + exec_argument(path) + " " + std::string(kStartedByAutostartFlag) + "\nTerminal=false\n";
    return text;
}

tl::expected<void, std::string> enable(const Entry& entry) {
    auto text = desktop_file_text(entry.executable);
    if (!text) return tl::unexpected(text.error());
    const fs::path folder = entry.file.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return tl::unexpected("could not create " + folder.string() + ": " + ec.message());

    // Named after this process, so that a start after a kill can tell it from a
    // live write and remove it.
    auto partial = atomic_write::create_partial(entry.file);
    if (!partial) return tl::unexpected("could not create a partial of " + entry.file.string() + ": " +
                                        partial.error().message);
    const fs::path temp = partial->path();
    const bool written = base::write_all(partial->fd(), std::string_view(*text)) && ::fsync(partial->fd()) == 0;
    const int write_err = errno;
    const bool closed = written && partial->close().has_value();
    if (!written || !closed) {
        const int err = !written ? write_err : errno;
        ::unlink(temp.c_str());
        return tl::unexpected(failure("could not write", temp, err));
    }
    if (::rename(temp.c_str(), entry.file.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return tl::unexpected(failure("could not put in place", entry.file, err));
    }
    return {};
}

tl::expected<void, std::string> disable(const Entry& entry) {
    if (::unlink(entry.file.c_str()) != 0 && errno != ENOENT) {
        return tl::unexpected(failure("could not remove", entry.file, errno));
    }
    return {};
}

tl::expected<bool, std::string> is_enabled(const Entry& entry) {
    std::error_code ec;
    const auto status = fs::status(entry.file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return tl::unexpected("could not inspect " + entry.file.string() + ": " + ec.message());
    }
    if (!fs::is_regular_file(status)) return false;
    std::ifstream in(entry.file);
    if (!in) return tl::unexpected(failure("could not read", entry.file, errno));
    std::string line;
    while (std::getline(in, line)) {
        if (line == "Hidden=true") return false;
    }
    return true;
}

}  // namespace larkspin::autostart
