#pragma once
// The web content's security policy, the permission to amend it per page, and the
// asset-protocol scope that decides which files on disk pages may read.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::context {

// Directive name -> sources in order. The order of directives carries no meaning.
using Csp = std::map<std::string, std::vector<std::string>, std::less<>>;

// Where the framework exposes its IPC endpoint and its asset protocol. Each has a
// custom-scheme form (for an embedded web view) and a plain-HTTP loopback form
// (the bridge): the policy lists both.
struct InterfaceEndpoints {
    std::string ipc_scheme = "ipc:";
    std::string asset_scheme = "asset:";
    // Loopback forms, e.g. "http://127.0.0.1:41234/ipc/" and "ws://127.0.0.1:41234/events".
    std::vector<std::string> ipc_local;
    std::string asset_local;  // e.g. "http://127.0.0.1:41234/asset/"
};

// The configured policy with the endpoints filled in.
Csp content_security_policy(const InterfaceEndpoints& endpoints);

// "name src src; name src" (directives in map order, which means nothing).
std::string write_csp(const Csp& policy);

// Whether the framework may amend a directive with nonces and hashes: never when
// `frozen`, otherwise unless the directive is listed in `keep`.
struct CspAmendment {
    bool frozen = false;
    std::vector<std::string> keep;

    bool may_amend(std::string_view directive) const;
};

// The per-user folders behind "$APPDATA" and "$APPLOCALDATA", already joined with
// the application identifier.
struct ScopeFolders {
    std::filesystem::path app_data;        // $XDG_DATA_HOME/app.larkspin (~/.local/share/...)
    std::filesystem::path app_local_data;  // $XDG_STATE_HOME/app.larkspin (~/.local/state/...)
};

// Reads XDG_DATA_HOME, XDG_STATE_HOME and HOME (relative values are ignored, as
// the XDG rules say).
ScopeFolders scope_folders_from_env();

// Glob over absolute paths: "**" as a whole segment matches any number of nested
// segments (also none), "*" any run of characters within one segment, "?" one
// character within one segment. Case-sensitive; "/" is the only separator.
bool glob_match(std::string_view pattern, std::string_view path);

// The asset-protocol scope. Thread-safe: patterns may be added at run time while
// other threads test paths.
class AssetScope {
public:
    // `allow` and `deny` may use "$APPDATA" and "$APPLOCALDATA".
    AssetScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
               const ScopeFolders& folders);
    AssetScope(AssetScope&&) noexcept;
    AssetScope& operator=(AssetScope&&) noexcept;
    ~AssetScope();

    // The configured scope: eight allow patterns and two deny patterns.
    static AssetScope configured(const ScopeFolders& folders);

    // Adds an allow pattern at run time (absolute, or using the variables). Const:
    // the shared, read-only context's scope takes patterns while the program runs.
    void allow(std::string pattern) const;

    // Deny beats allow; a path no allow pattern covers is refused. `path` must
    // already be absolute and normalized (no "." or ".." segments, symlinks resolved).
    bool is_allowed(std::string_view path) const;

    std::vector<std::string> allow_patterns() const;  // expanded, in order
    std::vector<std::string> deny_patterns() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The configured patterns, variables unexpanded.
const std::vector<std::string>& configured_allow_patterns();
const std::vector<std::string>& configured_deny_patterns();

struct SecuritySettings {
    CspAmendment amendment;  // flag form, false: every directive may be amended
    bool freeze_prototype = false;
    AssetScope asset_scope;
};

}  // namespace larkspin::context
