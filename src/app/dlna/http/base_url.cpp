/*
 * Turns the local end of a connection into the host and port for URLs, falling back to the state's
 * own base address when that end tells nothing.
 */
#include "app/dlna/http/base_url.hpp"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>

#include <algorithm>

#include "app/dlna/server/dlna_state.hpp"

namespace larkspin::dlna::http {

namespace {

namespace ip = boost::asio::ip;

std::string v4_text(const std::uint8_t* bytes) {
    return ip::address_v4(ip::address_v4::bytes_type{bytes[0], bytes[1], bytes[2], bytes[3]}).to_string();
}

}  // namespace

std::string base_url(const DlnaState& state, const std::optional<LocalAddr>& local) {
    if (!local) return state.base_url;
    const auto& b = local->bytes;
    const std::string port = std::to_string(local->port);
    if (!local->is_v6) {
        // An IPv4 address fills the first four bytes alone, so the test stops there and ignores
        // the other twelve.
        if (std::all_of(b.begin(), b.begin() + 4, [](std::uint8_t x) { return x == 0; })) return state.base_url;
        return "http://" + v4_text(b.data()) + ":" + port;
    }
    if (std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; })) return state.base_url;
    const ip::address_v6 v6(b);
    // A mapped address keeps its IPv4 part in bytes 12 to 15, hence the offset. This test has to
    // come before the bracketed form, which would otherwise take it.
    if (v6.is_v4_mapped()) return "http://" + v4_text(b.data() + 12) + ":" + port;
    // Built from the bytes alone: no zone index is written.
    return "http://[" + v6.to_string() + "]:" + port;
}

}  // namespace larkspin::dlna::http
