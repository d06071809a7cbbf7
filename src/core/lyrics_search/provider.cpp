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

}  // namespace larkspin::lyrics_search
