#include "core/lyrics_search/provider.hpp"

namespace larkspin::lyrics_search {

std::string_view as_str(Provider provider) noexcept {
    switch (provider) {
        case Provider::Musixmatch: return "musixmatch";
        case Provider::Lrclib: return "lrclib";
        case Provider::NetEase: return "net_ease";
        case Provider::Megalobiz: return "megalobiz";
        case Provider::Genius: return "genius";
    }
    return "unknown";
}

std::optional<Provider> from_name(std::string_view name) noexcept {
    for (const auto provider :
         {Provider::Musixmatch, Provider::Lrclib, Provider::NetEase, Provider::Megalobiz, Provider::Genius}) {
        if (as_str(provider) == name) return provider;
    }
    return std::nullopt;
}

}  // namespace larkspin::lyrics_search
