#include "core/base/netlib_uri.hpp"

#include "core/base/utf8.hpp"

namespace larkspin::netlib_uri {

bool is_network_uri_bytes(std::string_view bytes) noexcept {
    if (bytes.size() < kNetworkScheme.size() || !bytes.starts_with(kNetworkScheme)) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const std::size_t n = wire::detail::utf8_sequence_length(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

}  // namespace larkspin::netlib_uri
