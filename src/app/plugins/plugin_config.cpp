#include "app/plugins/plugin_config.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "core/io/whole_file.hpp"
#include "core/wire/codec.hpp"
#include "core/wire/pretty_json.hpp"
#include "platform/credential_store/value_seal.hpp"

namespace larkspin::plugins::plugin_config {

namespace fs = std::filesystem;

tl::expected<OptionValues, credential_store::CredentialError> read(const fs::path& data_dir,
                                                                   credential_store::ValueSeal& seal) {
    const auto bytes = io::read_whole_file(data_dir / kOptionFileName);
    if (!bytes) return OptionValues{};
    auto parsed = wire::from_json<OptionValues>(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!parsed) return OptionValues{};
    for (auto& [key, value] : *parsed) {
        if (!credential_store::ValueSeal::is_sealed(value)) continue;
        auto opened = seal.open(value);
        if (opened)
            value = std::move(*opened);
        else if (opened.error().kind != credential_store::CredentialError::Kind::Unopenable)
            return tl::unexpected(std::move(opened.error()));
    }
    return std::move(*parsed);
}

tl::expected<void, IoError> write(const fs::path& data_dir, const OptionValues& values,
                                  const std::set<std::string, std::less<>>& sealed_keys,
                                  credential_store::ValueSeal& seal) {
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    if (ec) return tl::unexpected(IoError::from(ec));
    OptionValues stored = values;
    for (auto& [key, value] : stored) {
        if (!sealed_keys.contains(key)) continue;
        auto sealed = seal.seal(value);
        // A secret is never written in the clear: without a seal the write fails.
        if (!sealed) return tl::unexpected(IoError{"seal option value: " + sealed.error().message, {}});
        value = std::move(*sealed);
    }
    const std::string text = wire::pretty_json(wire::to_json(stored));
    const fs::path target = data_dir / kOptionFileName;
    fs::path temporary = target;
    temporary += kTempExtension;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            const int err = errno;
            fs::remove(temporary, ec);
            return tl::unexpected(IoError::from_errno(err == 0 ? EIO : err));
        }
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return tl::unexpected(IoError::from(ec));
    }
    return {};
}

}  // namespace larkspin::plugins::plugin_config
