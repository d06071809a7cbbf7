#pragma once
// What the updater tells the interface: the offered release, and the progress of
// its download ("updater:progress").
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin {

struct UpdateInfo {
    std::string version;
    std::optional<std::string> notes;
};

constexpr auto describe(wire::Tag<UpdateInfo>) {
    return wire::record<UpdateInfo>("UpdateInfo", wire::field("version", &UpdateInfo::version),
                                    wire::field("notes", &UpdateInfo::notes));
}

struct UpdateProgress {
    std::uint64_t downloaded = 0;
    std::uint64_t total = 0;
};

constexpr auto describe(wire::Tag<UpdateProgress>) {
    return wire::record<UpdateProgress>("UpdateProgress", wire::field("downloaded", &UpdateProgress::downloaded),
                                        wire::field("total", &UpdateProgress::total));
}

}  // namespace larkspin
