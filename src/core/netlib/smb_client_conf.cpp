#include "core/netlib/smb_client_conf.hpp"

#include "core/netlib/smb_client_thread.hpp"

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
    PrivateConf(const PrivateConf&) = delete;
    PrivateConf& operator=(const PrivateConf&) = delete;

    const std::optional<std::filesystem::path>& path() const { return path_; }

    void remove_folder() const {
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }

private:
    std::filesystem::path folder_;
    std::optional<std::filesystem::path> path_;
};

}  // namespace

const std::optional<std::filesystem::path>& signing_client_conf() {
    // Read on the client thread, which may still be running while the exit
    // destroys static objects: the record is never destroyed, and its folder
    // goes once that thread has been joined.
    static const PrivateConf* const conf = [] {
        const auto* made = new PrivateConf();
        at_client_thread_end([made] { made->remove_folder(); });
        return made;
    }();
    return conf->path();
}

}  // namespace larkspin::netlib::smb
