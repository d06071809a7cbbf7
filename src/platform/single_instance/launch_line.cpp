#include "platform/single_instance/launch_line.hpp"

#include <system_error>

#include "core/base/strings.hpp"
#include "core/text/percent.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin::single_instance::launch_line {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLaunchFileScheme = "file://";

// Percent-decoding; none for a malformed escape or an escaped NUL, which would
// cut the path short where the system reads it.
std::optional<std::string> launch_percent_decode(std::string_view text) {
    auto decoded = text::percent_decode_strict(text);
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    return decoded;
}

bool launch_is_localhost(std::string_view host) { return base::equals_lower_ascii(host, "localhost"); }

fs::path launch_joined(fs::path path, const std::optional<fs::path>& working_dir) {
    if (working_dir && path.is_relative()) return *working_dir / path;
    return path;
}

bool is_option(std::string_view arg) { return !arg.empty() && arg.front() == '-'; }

bool is_known_option(std::string_view arg) { return arg == kSafeModeFlag || arg == kMinimizedFlag; }

// The normalised path a non-option argument names; none for an empty argument
// (joined to the working directory it would name the whole folder) and for a
// "file://" location that names no local path.
std::optional<fs::path> named_path(const std::string& arg, const std::optional<fs::path>& working_dir) {
    if (arg.empty()) return std::nullopt;
    fs::path path;
    if (arg.rfind(kLaunchFileScheme, 0) == 0) {
        auto converted = file_url_path(arg);
        if (!converted) return std::nullopt;
        path = std::move(*converted);
    } else {
        path = arg;
    }
    return normalize_path(launch_joined(std::move(path), working_dir));
}

// Why `path`, which the argument `arg` names, cannot be used; none when it exists.
std::optional<std::string> missing_path(const fs::path& path, const std::string& arg) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        return "cannot reach " + arg + ": " + ec.message();
    if (!fs::exists(status)) return "no such file or folder: " + arg;
    return std::nullopt;
}

// Why the file or folder that `arg` names cannot be played; none when it exists.
std::optional<std::string> missing_file(const std::string& arg, const std::optional<fs::path>& working_dir) {
    if (arg.empty()) return "an empty argument names no file or folder";
    const auto path = named_path(arg, working_dir);
    if (!path) return "not the location of a file on this computer: " + arg;
    return missing_path(*path, arg);
}

}  // namespace

std::optional<fs::path> working_dir_from(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return fs::path(text);
}

std::optional<fs::path> find_handoff(std::span<const std::string> args, const std::optional<fs::path>& working_dir) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != kHandoffFlag) continue;
        if (i + 1 == args.size()) return std::nullopt;
        return launch_joined(args[i + 1], working_dir);
    }
    return std::nullopt;
}

std::optional<fs::path> file_url_path(std::string_view url) {
    if (url.substr(0, kLaunchFileScheme.size()) != kLaunchFileScheme) return std::nullopt;
    const auto cut = text::cut_authority(url.substr(kLaunchFileScheme.size()), false);
    if (cut.path.empty()) return std::nullopt;
    if (!cut.authority.empty() && !launch_is_localhost(cut.authority)) return std::nullopt;
    auto decoded = launch_percent_decode(cut.path);
    if (!decoded) return std::nullopt;
    return fs::path(std::move(*decoded));
}

fs::path normalize_path(const fs::path& path) {
    fs::path out = path.root_path();
    std::vector<fs::path> kept;
    for (const auto& part : path.relative_path()) {
        if (part.empty() || part == ".") continue;
        // A ".." that follows a kept ".." stays as well: taking that one away
        // instead would make "../../a" name "a", another file.
        if (part == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    for (const auto& part : kept) out /= part;
    return out;
}

std::vector<fs::path> collect_files(std::span<const std::string> args, const std::optional<fs::path>& working_dir) {
    std::vector<fs::path> files;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (is_option(args[i])) continue;
        auto path = named_path(args[i], working_dir);
        if (!path) continue;
        std::error_code ec;
        const auto status = fs::status(*path, ec);
        if (ec || !fs::exists(status)) continue;
        files.push_back(std::move(*path));
    }
    return files;
}

std::optional<std::string> refusal(std::span<const std::string> args, const std::optional<fs::path>& working_dir) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == kHandoffFlag) {
            if (i + 1 == args.size() || args[i + 1].empty())
                return "\"" + std::string(kHandoffFlag) + "\" needs the path of a hand-over file";
            const std::string& file = args[++i];
            if (auto missing = missing_path(launch_joined(file, working_dir), file)) return missing;
            continue;
        }
        if (is_option(arg)) {
            if (is_known_option(arg)) continue;
            return "unknown option: " + arg;
        }
        if (auto missing = missing_file(arg, working_dir)) return missing;
    }
    return std::nullopt;
}

}  // namespace larkspin::single_instance::launch_line
