#pragma once
// A plug-in's option values: ".plugin-config.json" in its data folder, a JSON
// object from option key to text. Values of options that hold secrets are
// stored sealed (platform/credential_store's value seal) and opened on reading,
// so whoever reads the map gets plain text. Blocking (file I/O, and the seal's
// key on first use).
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "platform/credential_store/credential_error.hpp"

namespace larkspin::credential_store {
class ValueSeal;
}

namespace larkspin::plugins::plugin_config {

inline constexpr std::string_view kOptionFileName = ".plugin-config.json";
// Appended to a file's name while it is written; the whole file is then renamed
// over its target.
inline constexpr std::string_view kTempExtension = ".tmp";

using OptionValues = std::map<std::string, std::string>;

// The stored values, opened. A missing, unreadable or malformed file (anything
// but an object of strings) reads as no values; a later duplicate key wins; a
// value that is sealed but does not open is taken as the plain text it holds. A
// sealed value whose key the credential store cannot give now (a locked
// keyring) fails the read with that reason: the plug-in never gets the sealed
// text for its secret, and a write never seals it again.
tl::expected<OptionValues, credential_store::CredentialError> read(const std::filesystem::path& data_dir,
                                                                   credential_store::ValueSeal& seal);

// Replaces the file with `values`, the values of `sealed_keys` sealed, through
// a ".tmp" sibling renamed over it. Creates the data folder when missing.
tl::expected<void, IoError> write(const std::filesystem::path& data_dir, const OptionValues& values,
                                  const std::set<std::string, std::less<>>& sealed_keys,
                                  credential_store::ValueSeal& seal);

}  // namespace larkspin::plugins::plugin_config
