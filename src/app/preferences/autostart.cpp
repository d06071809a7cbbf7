/*
 * Manages the pair of files that make the desktop start the program at log-in. user_entry works
 * out the paths, and enable, disable and is_enabled act on the Entry they are given. Nothing is
 * remembered between calls: the state is read from disk each time. The entry file alone decides
 * whether autostart counts as on; the icon only accompanies it.
 */
#include "app/preferences/autostart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <span>
#include <system_error>

#include "app/base/paths.hpp"
#include "core/base/atomic_write.hpp"
#include "platform/context/identity.hpp"
#include "platform/context/window_icon_pixels.hpp"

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
    // Quoting has to come first, since the backslashes it adds must be doubled as well. The path
    // /a b/$x% becomes "/a b/\$x%" in the first pass and "/a b/\\$x%%" in the second; a single
    // backslash in the path ends up as four.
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

// Creates the folder, writes a partial named after this process (so that a start
// after a kill can tell it from a live write and remove it) and renames it over `target`.
tl::expected<void, std::string> write_file(const fs::path& target, std::span<const std::uint8_t> bytes) {
    if (auto written = atomic_write::write_file(target, bytes); !written)
        return tl::unexpected("could not write " + target.string() + ": " + written.error().described());
    return {};
}

// The entry is worth writing only when it starts something.
tl::expected<void, std::string> check_command(const fs::path& command) {
    if (::access(command.c_str(), X_OK) != 0)
        return tl::unexpected(failure("the entry would start nothing: cannot run", command, errno));
    // access also grants X_OK on a directory that may be searched, so the file type needs its own
    // check.
    if (!fs::is_regular_file(command))
        return tl::unexpected("the entry would start nothing: " + command.string() + " is no program file");
    return {};
}

}  // namespace

tl::expected<Entry, std::string> user_entry() {
    const auto config = paths::xdg_dir("XDG_CONFIG_HOME", ".config");
    if (!config) return tl::unexpected(std::string("no configuration folder: neither XDG_CONFIG_HOME nor HOME is set"));
    const auto data = paths::xdg_dir("XDG_DATA_HOME", ".local/share");
    if (!data) return tl::unexpected(std::string("no data folder: neither XDG_DATA_HOME nor HOME is set"));
    std::error_code ec;
    // The link gives the path of the running binary itself, independent of the working directory
    // and of argv[0].
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return tl::unexpected("cannot find the program's own path: " + ec.message());
    const std::string id(context::kIdentifier);
    // The values are positional: file, executable, icon. The icon's file name without ".png" has
    // to equal the Icon value written by desktop_file_text, or the icon theme lookup would not
    // find it.
    return Entry{*config / "autostart" / (id + ".desktop"), program.parent_path() / context::kCommandFileName,
                 *data / "icons" / "hicolor" / "64x64" / "apps" / (id + ".png")};
}

tl::expected<std::string, std::string> desktop_file_text(const fs::path& executable) {
    const std::string path = executable.string();
    // A desktop file holds one key per line, so a break inside the path would cut off the Exec
    // value and turn the rest into a line of its own.
    if (path.find_first_of("\r\n") != std::string::npos) {
        return tl::unexpected(std::string("the program's path holds a line break and cannot start it"));
    }
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=";
    text += context::kProductName;
    // The flag stands outside the quoted path, which makes it a separate argument.
    text += "\nExec=" + exec_argument(path) + " " + std::string(kStartedByAutostartFlag);
    text += "\nIcon=" + std::string(context::kIdentifier);
    text += "\nStartupWMClass=" + std::string(context::kIdentifier);
    text += "\nTerminal=false\n";
    return text;
}

tl::expected<void, std::string> enable(const Entry& entry) {
    if (auto runnable = check_command(entry.executable); !runnable) return runnable;
    auto text = desktop_file_text(entry.executable);
    if (!text) return tl::unexpected(text.error());
    // The entry is written last, so a failure at the icon leaves the entry file, and with it the
    // answer of is_enabled, as it was.
    if (auto icon = write_file(entry.icon, context::kWindowIconPng); !icon) return icon;
    return write_file(entry.file, {reinterpret_cast<const std::uint8_t*>(text->data()), text->size()});
}

tl::expected<void, std::string> disable(const Entry& entry) {
    // The entry goes first: if removing the icon then fails, autostart is already off. A file that
    // is already missing is passed over, so calling this again after a partial failure finishes
    // the job.
    for (const auto& file : {entry.file, entry.icon}) {
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) return tl::unexpected(failure("could not remove", file, errno));
    }
    return {};
}

tl::expected<bool, std::string> is_enabled(const Entry& entry) {
    std::error_code ec;
    const auto status = fs::status(entry.file, ec);
    // A missing entry is an ordinary "off" and falls through to the type check below; other
    // errors, such as a denied folder, are reported because the answer would be unknown.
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
