/*
 * Builds the content security policy and decides which disk paths pages may read. Scope patterns
 * are compiled once into lists of segments, with the folder variables expanded and links resolved,
 * and each path tested is split the same way and matched segment by segment. AssetScope keeps the
 * compiled allow and deny lists behind one shared mutex, so tests can run side by side while a new
 * pattern waits for exclusive access. glob_match() uses the same matcher without touching the
 * disk.
 */
#include "platform/context/security.hpp"

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "core/text/wildcard.hpp"
#include "platform/context/identity.hpp"

namespace larkspin::context {
namespace {

constexpr std::string_view kAppDataVar = "$APPDATA";
constexpr std::string_view kAppLocalDataVar = "$APPLOCALDATA";

// Empty segments are dropped, so "/a//b/" gives "a" and "b", and a leading slash leaves no trace.
// The results are views into `path`, which must outlive them.
std::vector<std::string_view> split_segments(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) out.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

struct Segment {
    std::string text;
    bool literal = false;  // from an expanded folder: its characters are never wildcards
};

using Pattern = std::vector<Segment>;

bool segments_match(const Pattern& pattern, const std::vector<std::string_view>& path) {
    // dp[j]: the first i pattern segments match the first j path segments.
    std::vector<char> dp(path.size() + 1, 0), next(path.size() + 1, 0);
    dp[0] = 1;
    for (const auto& seg : pattern) {
        // After the swap this row still holds older results, and the loop for ordinary segments
        // skips cells without writing them, so stale matches would survive without the clearing.
        std::fill(next.begin(), next.end(), 0);
        if (!seg.literal && seg.text == "**") {
            // Once some shorter prefix has matched, every longer one does too. Reading dp[j]
            // before writing next[j] lets "**" stand for no segment at all.
            char any = 0;
            for (std::size_t j = 0; j <= path.size(); ++j) {
                any |= dp[j];
                next[j] = any;
            }
        } else {
            for (std::size_t j = 1; j <= path.size(); ++j) {
                if (!dp[j - 1]) continue;
                next[j] = seg.literal ? seg.text == path[j - 1] : text::wildcard_match(seg.text, path[j - 1], text::QuestionMark::AnyOne);
            }
        }
        dp.swap(next);
    }
    return dp[path.size()] != 0;
}

bool has_wildcard(std::string_view segment) { return segment.find_first_of("*?") != std::string_view::npos; }

// Splits a pattern into segments. With `resolve`, the folders behind the
// variables and a pattern's leading plain folders are resolved on disk (links
// followed) so that they compare equal to the resolved paths being tested.
Pattern compile(std::string_view text, const ScopeFolders& folders, bool resolve) {
    Pattern out;
    auto add_folder = [&](std::filesystem::path folder) {
        if (resolve) {
            // A folder that does not exist yet is no error to weakly_canonical, which resolves the
            // part that exists. If resolving fails, the folder is used as given. This happens once
            // per compile, so links changed later are not noticed.
            std::error_code ec;
            auto resolved = std::filesystem::weakly_canonical(folder, ec);
            if (!ec) folder = std::move(resolved);
        }
        const auto text = folder.lexically_normal().string();
        for (auto s : split_segments(text)) {
            if (s != ".") out.push_back({std::string(s), true});
        }
    };
    std::string_view rest = text;
    if (rest.starts_with(kAppLocalDataVar)) {
        add_folder(folders.app_local_data);
        rest.remove_prefix(kAppLocalDataVar.size());
    } else if (rest.starts_with(kAppDataVar)) {
        add_folder(folders.app_data);
        rest.remove_prefix(kAppDataVar.size());
    } else if (resolve && rest.starts_with('/')) {
        std::string plain;
        auto segments = split_segments(rest);
        std::size_t i = 0;
        for (; i + 1 < segments.size() && !has_wildcard(segments[i]); ++i) plain += "/" + std::string(segments[i]);
        if (!plain.empty()) {
            add_folder(plain);
            for (; i < segments.size(); ++i)
                if (segments[i] != ".") out.push_back({std::string(segments[i]), false});
            return out;
        }
    }
    for (auto s : split_segments(rest)) {
        if (s != ".") out.push_back({std::string(s), false});
    }
    return out;
}

// The literal flag is lost here: a "*" that belongs to a real folder name looks like a wildcard in
// the result, so this text is not equivalent input for compile().
std::string render(const Pattern& pattern) {
    std::string out;
    for (const auto& s : pattern) out += "/" + s.text;
    return out.empty() ? "/" : out;
}

// An unset, empty or relative variable falls back to HOME, and an unusable HOME to "/". With
// HOME=/home/me and no XDG_DATA_HOME, the data folder becomes /home/me/.local/share.
std::filesystem::path env_folder(const char* name, const char* home_relative) {
    if (const char* value = std::getenv(name); value && *value == '/') return value;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home == '/' ? home : "/") / home_relative;
}

}  // namespace

// A directive given here replaces default-src for its kind of request instead of adding to it.
// connect-src has no 'self', so pages can connect only to the listed IPC endpoints. base-uri and
// form-action do not fall back to default-src and need their own entries.
Csp content_security_policy(const InterfaceEndpoints& e) {
    std::vector<std::string> connect{e.ipc_scheme};
    connect.insert(connect.end(), e.ipc_local.begin(), e.ipc_local.end());
    return Csp{
        {"base-uri", {"'none'"}},
        {"connect-src", connect},
        {"default-src", {"'self'"}},
        {"font-src", {"'self'"}},
        {"form-action", {"'none'"}},
        {"frame-src", {"'none'"}},
        {"img-src", {"'self'", e.asset_scheme, e.asset_local, "data:", "blob:", "https:", "http:"}},
        {"media-src", {"'self'", e.asset_scheme, e.asset_local, "https:", "http:"}},
        {"object-src", {"'none'"}},
        {"script-src", {"'self'"}},
        {"style-src", {"'self'"}},
    };
}

std::string write_csp(const Csp& policy) {
    std::string out;
    for (const auto& [name, sources] : policy) {
        if (!out.empty()) out += "; ";
        out += name;
        for (const auto& s : sources) {
            out += ' ';
            out += s;
        }
    }
    return out;
}

// Names are compared exactly, including case. With keep = {"style-src"}, style-src stays as it is
// while script-src may be amended.
bool CspAmendment::may_amend(std::string_view directive) const {
    if (frozen) return false;
    for (const auto& k : keep)
        if (k == directive) return false;
    return true;
}

ScopeFolders scope_folders_from_env() {
    return ScopeFolders{env_folder("XDG_DATA_HOME", ".local/share") / std::string(kIdentifier),
                        env_folder("XDG_STATE_HOME", ".local/state") / std::string(kIdentifier)};
}

// Passes empty folders, so a variable in the pattern expands to nothing. Unlike is_allowed(), it
// does not reject relative paths or "..".
bool glob_match(std::string_view pattern, std::string_view path) {
    return segments_match(compile(pattern, {}, false), split_segments(path));
}

const std::vector<std::string>& configured_allow_patterns() {
    static const std::vector<std::string> patterns{
        "$APPDATA/larkspin/profiles/**",        "$APPLOCALDATA/larkspin/profiles/**",
        "$APPDATA/larkspin/metadata_artwork/**", "$APPLOCALDATA/larkspin/metadata_artwork/**",
        "$APPDATA/larkspin/motion_cache/**",    "$APPLOCALDATA/larkspin/motion_cache/**",
        "$APPDATA/larkspin/canvas_cache/**",    "$APPLOCALDATA/larkspin/canvas_cache/**",
    };
    return patterns;
}

// These files lie inside the allowed profiles folders, so they stay unreadable only because deny
// is tested first. "**" also matches no segment, which covers a data.db directly under profiles.
const std::vector<std::string>& configured_deny_patterns() {
    static const std::vector<std::string> patterns{
        "$APPDATA/larkspin/profiles/**/data.db*",
        "$APPLOCALDATA/larkspin/profiles/**/data.db*",
    };
    return patterns;
}

// The mutex guards both lists; `folders` is set only during construction and is read without it.
// Holding all this behind a pointer lets AssetScope be moved although a shared_mutex cannot be.
struct AssetScope::Impl {
    ScopeFolders folders;
    mutable std::shared_mutex mutex;
    std::vector<Pattern> allow;
    std::vector<Pattern> deny;
};

AssetScope::AssetScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
                       const ScopeFolders& folders)
    : impl_(std::make_unique<Impl>()) {
    impl_->folders = folders;
    for (const auto& p : allow) impl_->allow.push_back(compile(p, folders, true));
    for (const auto& p : deny) impl_->deny.push_back(compile(p, folders, true));
}

// Defaulted here because destroying the pointer needs the complete Impl. A moved-from scope holds
// no Impl, so it may only be assigned to or destroyed.
AssetScope::AssetScope(AssetScope&&) noexcept = default;
AssetScope& AssetScope::operator=(AssetScope&&) noexcept = default;
AssetScope::~AssetScope() = default;

AssetScope AssetScope::configured(const ScopeFolders& folders) {
    return AssetScope(configured_allow_patterns(), configured_deny_patterns(), folders);
}

void AssetScope::allow(std::string pattern) const {
    // Compiling reads the disk, so it is done before taking the lock to avoid holding up path
    // tests.
    auto compiled = compile(pattern, impl_->folders, true);
    std::unique_lock lock(impl_->mutex);
    impl_->allow.push_back(std::move(compiled));
}

bool AssetScope::is_allowed(std::string_view path) const {
    if (!path.starts_with('/')) return false;
    const auto segments = split_segments(path);
    for (auto s : segments)
        if (s == "." || s == "..") return false;  // callers normalize; refuse anything else
    std::shared_lock lock(impl_->mutex);
    for (const auto& p : impl_->deny)
        if (segments_match(p, segments)) return false;
    for (const auto& p : impl_->allow)
        if (segments_match(p, segments)) return true;
    return false;
}

std::vector<std::string> AssetScope::allow_patterns() const {
    std::shared_lock lock(impl_->mutex);
    std::vector<std::string> out;
    for (const auto& p : impl_->allow) out.push_back(render(p));
    return out;
}

std::vector<std::string> AssetScope::deny_patterns() const {
    std::shared_lock lock(impl_->mutex);
    std::vector<std::string> out;
    for (const auto& p : impl_->deny) out.push_back(render(p));
    return out;
}

}  // namespace larkspin::context
