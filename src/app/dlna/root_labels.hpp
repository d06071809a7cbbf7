#pragma once
// The titles of the five top containers that renderers show, in the interface's
// language. One shared copy lives as long as the server's handle; every browse
// takes a snapshot of it, so a change shows from the next request on.
#include <shared_mutex>
#include <string>

namespace larkspin::dlna {

struct RootLabels {
    std::string artists = "Artists";
    std::string albums = "Albums";
    std::string genres = "Genres";
    std::string playlists = "Playlists";
    std::string folders = "Folders";

    bool operator==(const RootLabels&) const = default;
};

// Shared by the handle (writer: the labels command) and every running server
// (readers: the request handlers); any thread. The lock is held only for a copy.
class SharedLabels {
public:
    RootLabels snapshot() const;
    void replace(RootLabels labels);

private:
    mutable std::shared_mutex mutex_;
    RootLabels labels_;
};

}  // namespace larkspin::dlna
