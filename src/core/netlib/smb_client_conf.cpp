#include "core/netlib/smb_client_conf.hpp"

#include <stdlib.h>

#include <fstream>
#include <string>
#include <system_error>

namespace larkspin::netlib::smb {
namespace {

constexpr std::string_view kClientConf = "[global]\n  client signing = required\n";

class PrivateConf {
public:
    PrivateConf() {
        std::error_code ec;
        std::string folder = (std::filesystem::temp_directory_path(ec) / "larkspin-smb-XXXXXX").string();
        if (ec || ::mkdtemp(folder.data()) == nullptr) return;  // mkdtemp makes it 0700
        folder_ = folder;
        const auto file = folder_ / "smb.conf";
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << kClientConf;
        out.close();
        if (out) path_ = file;
    }
    ~PrivateConf() {
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    PrivateConf(const PrivateConf&) = delete;
    PrivateConf& operator=(const PrivateConf&) = delete;

    const std::optional<std::filesystem::path>& path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::optional<std::filesystem::path> path_;
};

}  // namespace

const std::optional<std::filesystem::path>& signing_client_conf() {
    static const PrivateConf conf;
    return conf.path();
}

}  // namespace larkspin::netlib::smb
