#pragma once
// The transport of one network source (an SMB share or a WebDAV folder) and the
// factory that builds it from the source's record. Every call blocks until the
// server answers or the transport's own connection time-out runs out; callers put
// their time limits, retries and offline check around the calls and run them away
// from threads that must not block. A backend may be used from several threads.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/netlib/remote_entry.hpp"
#include "core/netlib/net_error.hpp"

namespace larkspin::netlib {

template <typename T>
using NetResult = tl::expected<T, NetError>;

class NetworkBackend {
public:
    virtual ~NetworkBackend() = default;
    // Connects (and signs in) if needed; nothing else is asked of the server.
    virtual NetResult<void> probe() = 0;
    // The entries of a folder ("" for the root) in the server's order, unsafe
    // names left out.
    virtual NetResult<std::vector<RemoteEntry>> list_folder(std::string_view folder) = 0;
    // One file or folder; its name is the text after the path's last "/".
    virtual NetResult<RemoteEntry> stat(std::string_view path) = 0;
    // Up to `count` bytes from `offset`; fewer at the end of the file, none at or
    // past it.
    virtual NetResult<std::vector<std::uint8_t>> read_range(std::string_view path, std::uint64_t offset,
                                                            std::uint64_t count) = 0;
    // read_range into the caller's buffer (up to its size): the number of bytes
    // read. A reader that keeps one buffer avoids a fresh allocation per range.
    // The transports answer it directly; others go through `read_range`.
    virtual NetResult<std::size_t> read_into(std::string_view path, std::uint64_t offset, std::span<std::uint8_t> out);
    // Drops the transport's connection (and the files it keeps open) once the call
    // holding it, if any, has finished, so that the next call dials afresh: for a
    // call abandoned at its time limit. Backends without connection state ignore it.
    virtual void drop_connection() {}
};

// One configured share as the profile database holds it, its password already
// unsealed.
struct NetworkSource {
    std::string uuid;
    std::string kind;       // "smb" or "webdav"
    std::string name;
    std::string endpoint;   // SMB: "host" or "host:port"; WebDAV: the base URL
    std::string share;      // SMB only; "" for WebDAV
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::int64_t id = 0;
    bool allow_plain_http = false;
};

inline constexpr std::string_view kKindSmb = "smb";
inline constexpr std::string_view kKindWebDav = "webdav";

// Builds the source's backend without contacting the server: "smb" and "webdav";
// any other kind is NetError::Protocol "unsupported source kind: " + kind, and a
// transport may refuse the configuration with its own message.
NetResult<std::unique_ptr<NetworkBackend>> open_backend(const NetworkSource& source);

}  // namespace larkspin::netlib
