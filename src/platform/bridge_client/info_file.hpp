#pragma once
// The record through which `larkspin call` finds the running bridge, and its
// reader. The bridge writes it (platform/bridge/info_file.hpp); it holds the
// token, so it is private to the user.
#include <cstdint>
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::bridge_client {

struct BridgeInfo {
    std::string url;  // the origin, without credentials
    std::uint16_t port = 0;
    std::string token;
    long pid = 0;
};

// The file's one object, its members in this order.
constexpr auto describe(wire::Tag<BridgeInfo>) {
    return wire::record<BridgeInfo>("BridgeInfo", wire::field("url", &BridgeInfo::url),
                                    wire::field("port", &BridgeInfo::port), wire::field("token", &BridgeInfo::token),
                                    wire::field("pid", &BridgeInfo::pid));
}

// Refuses a file that another user owns or that others can read or write.
tl::expected<BridgeInfo, std::string> read_info_file(const std::filesystem::path& file);

}  // namespace larkspin::bridge_client
