#pragma once
// The feed outlines of an OPML subscription list: every "outline" with a feed
// address at any depth, addresses checked and normalised, the first of each
// address kept with its title, at most 2,000. Pure.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace larkspin::opml {

inline constexpr std::size_t kMaxOpmlEntries = 2000;

struct OpmlEntry {
    std::string url;                   // the normalised feed address
    std::optional<std::string> title;  // at most 500 characters
};

// None when the bytes are not a usable OPML document (undecodable, refused by
// the XML guard, not XML, over 1,000,000 nodes, root not "opml").
std::optional<std::vector<OpmlEntry>> parse(std::span<const std::uint8_t> bytes);

}  // namespace larkspin::opml
