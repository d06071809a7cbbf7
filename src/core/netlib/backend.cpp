/*
 * Holds the buffer read that transports inherit unless they override it, and the factory that
 * turns a source's kind into a transport.
 */
#include "core/netlib/backend.hpp"

#include "core/netlib/smb_backend.hpp"
#include "core/netlib/webdav_backend.hpp"

#include <algorithm>
#include <cstring>

namespace larkspin::netlib {

NetResult<std::size_t> NetworkBackend::read_into(std::string_view path, std::uint64_t offset, std::span<std::uint8_t> out) {
    auto bytes = read_range(path, offset, out.size());
    if (!bytes) return tl::unexpected(bytes.error());
    // The smaller size wins, so an answer longer than requested cannot run past the caller's
    // buffer.
    const std::size_t n = std::min(bytes->size(), out.size());
    // An empty vector or span may have a null data pointer, which memcpy must not be given even
    // for zero bytes.
    if (n > 0) std::memcpy(out.data(), bytes->data(), n);
    return n;
}

NetResult<std::unique_ptr<NetworkBackend>> open_backend(const NetworkSource& source) {
    // Kinds are compared exactly, so "SMB" in capitals falls through to the protocol error.
    if (source.kind == kKindSmb) {
        auto backend = SmbBackend::create(source.endpoint, source.share, source.username, source.password);
        if (!backend) return tl::unexpected(backend.error());
        return std::unique_ptr<NetworkBackend>(std::move(*backend));
    }
    if (source.kind == kKindWebDav) {
        auto backend = WebDavBackend::create(source.endpoint, source.username, source.password, source.allow_plain_http);
        if (!backend) return tl::unexpected(backend.error());
        return std::unique_ptr<NetworkBackend>(std::move(*backend));
    }
    return tl::unexpected(NetError::protocol("unsupported source kind: " + source.kind));
}

}  // namespace larkspin::netlib
