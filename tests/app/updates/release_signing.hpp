#pragma once
// Releases signed by the real minisign tool: a key pair without a password, and
// signatures of files, each as the base64 text the manifest and the compiled-in
// settings carry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/base64.hpp"
#include "support/tool_output.hpp"

namespace larkspin::test {

inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string base64_of(const std::string& text) {
    return text::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

class SigningKey {
public:
    // A new key pair under `folder`.
    explicit SigningKey(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::create_directories(folder_);
        tool_output({"minisign", "-G", "-f", "-W", "-p", pub().string(), "-s", sec().string()});
        EXPECT_TRUE(std::filesystem::exists(pub())) << "minisign could not make a key pair";
    }
    std::filesystem::path pub() const { return folder_ / "release.pub"; }
    std::filesystem::path sec() const { return folder_ / "release.key"; }
    std::string public_key_base64() const { return base64_of(read_text(pub())); }

    // The signature file's text for `file` (prehashed unless `legacy`), with
    // `trusted_comment` signed into it.
    std::string sign(const std::filesystem::path& file, bool legacy = false,
                     const std::string& trusted_comment = "release for tests") const {
        const auto sig = folder_ / (file.filename().string() + ".minisig");
        std::vector<std::string> argv{"minisign", "-S", "-s", sec().string(), "-x", sig.string(),
                                      "-t", trusted_comment, "-m", file.string()};
        if (legacy) argv.push_back("-l");
        tool_output(argv);
        return read_text(sig);
    }
    std::string sign_base64(const std::filesystem::path& file,
                            const std::string& trusted_comment = "release for tests") const {
        return base64_of(sign(file, false, trusted_comment));
    }

private:
    std::filesystem::path folder_;
};

}  // namespace larkspin::test
