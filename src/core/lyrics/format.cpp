#include "core/lyrics/format.hpp"

namespace larkspin::lyrics {

namespace {

// The names are those of the JSON descriptions; the first entry (plain,
// embedded) is what any unknown stored text maps to.
template <class E>
std::string_view name_of(E value) noexcept {
    constexpr auto entries = describe(wire::Tag<E>{}).entries;
    for (const auto& e : entries)
        if (e.value == value) return e.name;
    return entries.front().name;
}

template <class E>
E value_of(std::string_view text) noexcept {
    constexpr auto entries = describe(wire::Tag<E>{}).entries;
    for (const auto& e : entries)
        if (e.name == text) return e.value;
    return entries.front().value;
}

}  // namespace

std::string_view format_name(Format format) noexcept { return name_of(format); }
Format format_from_name(std::string_view name) noexcept { return value_of<Format>(name); }
std::string_view source_name(LyricsSource source) noexcept { return name_of(source); }
LyricsSource source_from_str(std::string_view name) noexcept { return value_of<LyricsSource>(name); }

}  // namespace larkspin::lyrics
