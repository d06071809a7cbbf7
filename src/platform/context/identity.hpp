#pragma once
// The application's identity and the package information the framework hands to
// the program on request.
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::context {

inline constexpr std::string_view kProductName = "Larkspin";
inline constexpr std::string_view kVersion = "2.4.0";
// Reverse-domain identifier; the per-user folders of the asset scope derive from it.
// It also names the program to the desktop: its windows' class, its icon in the
// user's icon theme and its autostart entry, so a launcher and the windows it
// starts are seen as one application.
inline constexpr std::string_view kIdentifier = "app.larkspin";

// The command a user runs; the launcher it becomes (in the same process) for a
// launch of the player, which hands the launch to a running instance or becomes
// the full program in turn; and the full program. Files beside each other.
inline constexpr std::string_view kCommandFileName = "larkspin";
inline constexpr std::string_view kLauncherFileName = "larkspin-launch";
inline constexpr std::string_view kProgramFileName = "larkspin-program";

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // without the leading "-"
    std::string build;        // without the leading "+"

    friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; numbers without leading zeros.
tl::expected<SemVer, std::string> parse_semver(std::string_view text);

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;  // the product name in lower case
};

}  // namespace larkspin::context
