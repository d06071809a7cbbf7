#pragma once
// The backend of an SMB share, on libsmbclient (opened on first use,
// smb_library.hpp): one client context per source,
// every call into the library on one process-wide client thread (the library's
// own state is not thread-safe, so reads through the kept file handles go there too),
// dialled and signed in on first use and dropped after a failure that means the
// server or the connection is gone, and up to 8 open files kept for the range
// reads of playback.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/netlib/backend.hpp"

namespace larkspin::netlib {

class SmbBackend final : public NetworkBackend {
public:
    // The server field as typed (smb::normalize_host) and the share name
    // (smb::normalize_share); nothing is sent.
    static NetResult<std::unique_ptr<SmbBackend>> create(std::string_view server, std::string_view share,
                                                         std::optional<std::string> username,
                                                         std::optional<std::string> password);
    ~SmbBackend() override;

    NetResult<void> probe() override;
    NetResult<std::vector<RemoteEntry>> list_folder(std::string_view folder) override;
    NetResult<RemoteEntry> stat(std::string_view path) override;
    NetResult<std::vector<std::uint8_t>> read_range(std::string_view path, std::uint64_t offset,
                                              std::uint64_t count) override;
    NetResult<std::size_t> read_into(std::string_view path, std::uint64_t offset, std::span<std::uint8_t> out) override;
    void drop_connection() override;

    struct Session;

private:
    explicit SmbBackend(std::unique_ptr<Session> session);
    std::unique_ptr<Session> session_;
};

namespace smb {

// One entry of a folder listing as the client read it (`attributes` the SMB file
// attributes, `mode` the stat mode the client made of them), or none for an entry
// that a listing leaves out: "." and "..", links and other reparse points (never
// followed), and names that are not one safe path segment. A folder lists with
// size 0 whatever the server reports. Pure.
std::optional<RemoteEntry> entry_from_listing(std::string_view name, std::uint16_t attributes, std::uint32_t mode,
                                             std::uint64_t size, std::int64_t modified_ms);

}  // namespace smb

}  // namespace larkspin::netlib
