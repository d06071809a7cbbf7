#include "app/startup/launch_args.hpp"

#include <system_error>

#include "app/external_playback/opened_batch.hpp"
#include "core/base/strings.hpp"
#include "core/logging/log.hpp"
#include "core/text/percent.hpp"
#include "core/text/url_parse.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::startup::launch_args {
namespace {

constexpr std::string_view kLaunchHandoffFlag = "--handoff";
constexpr std::string_view kLaunchFileScheme = "file://";
constexpr std::string_view kLaunchArgsTarget = "larkspin::launch_args";

// Percent-decoding; none for a malformed escape or an escaped NUL, which would
// cut the path short where the system reads it.
std::optional<std::string> launch_percent_decode(std::string_view text) {
    auto decoded = text::percent_decode_strict(text);
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    return decoded;
}

bool launch_is_localhost(std::string_view host) { return base::equals_lower_ascii(host, "localhost"); }

std::filesystem::path launch_joined(std::filesystem::path path, const std::optional<std::filesystem::path>& working_dir) {
    if (working_dir && path.is_relative()) return *working_dir / path;
    return path;
}

}  // namespace

std::optional<std::filesystem::path> working_dir_from(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return std::filesystem::path(text);
}

std::optional<std::filesystem::path> find_handoff(std::span<const std::string> args,
                                                  const std::optional<std::filesystem::path>& working_dir) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != kLaunchHandoffFlag) continue;
        if (i + 1 == args.size()) return std::nullopt;
        return launch_joined(args[i + 1], working_dir);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> file_url_path(std::string_view url) {
    if (url.substr(0, kLaunchFileScheme.size()) != kLaunchFileScheme) return std::nullopt;
    const auto cut = text::cut_authority(url.substr(kLaunchFileScheme.size()), false);
    if (cut.path.empty()) return std::nullopt;
    if (!cut.authority.empty() && !launch_is_localhost(cut.authority)) return std::nullopt;
    auto decoded = launch_percent_decode(cut.path);
    if (!decoded) return std::nullopt;
    return std::filesystem::path(std::move(*decoded));
}

std::filesystem::path normalize_path(const std::filesystem::path& path) {
    std::filesystem::path out = path.root_path();
    std::vector<std::filesystem::path> kept;
    for (const auto& part : path.relative_path()) {
        if (part.empty() || part == ".") continue;
        if (part == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    for (const auto& part : kept) out /= part;
    return out;
}

std::vector<std::filesystem::path> collect_files(std::span<const std::string> args,
                                                 const std::optional<std::filesystem::path>& working_dir) {
    std::vector<std::filesystem::path> files;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument names no file (joined to the working directory it
        // would name the whole folder).
        if (arg.empty() || arg.front() == '-') continue;
        std::filesystem::path path;
        if (arg.size() > 6 && arg.rfind(kLaunchFileScheme, 0) == 0) {
            auto converted = file_url_path(arg);
            if (!converted) continue;
            path = std::move(*converted);
        } else {
            path = arg;
        }
        path = normalize_path(launch_joined(std::move(path), working_dir));
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        if (ec || !std::filesystem::exists(status)) continue;
        files.push_back(std::move(path));
    }
    return files;
}

void handle(const framework::AppHandle& app, std::span<const std::string> args,
            const std::optional<std::filesystem::path>& working_dir) {
    const auto opened =
        app.state ? app.state->try_get<external_playback::launch_args::OpenedFiles>() : nullptr;
    if (!opened) {
        log::debug(kLaunchArgsTarget, "no player to hand the launch's files to");
        return;
    }
    if (auto handoff = find_handoff(args, working_dir)) {
        opened->spawn_take_over(std::move(*handoff));
        return;
    }
    const auto files = collect_files(args, working_dir);
    if (!files.empty()) opened->queue_opened_files(files);
}

}  // namespace larkspin::startup::launch_args
