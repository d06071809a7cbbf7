/*
 * Finds the clip that goes with a network track and files its source under a random token, so that
 * the token and the clip's URI can later be turned back into that source. One queue behind one
 * mutex holds the entries for the whole process, and each entry keeps its source only weakly.
 * Registering, resolving and pruning all test the source against the one now listed under its id,
 * so a token stops working once its source is replaced.
 */
#include "app/netlib/clip_tokens.hpp"

#include <deque>
#include <mutex>

#include "app/netlib/live_source.hpp"
#include "app/netlib/registry.hpp"
#include "app/preferences/offline.hpp"
#include "core/base/netlib_uri.hpp"
#include "platform/assets/secure_random.hpp"

namespace larkspin::netlib::clip_tokens {
namespace {

struct ClipToken {
    std::string token;
    std::string clip_uri;
    std::weak_ptr<LiveNetworkSource> source;
};

struct ClipTokenRegistry {
    std::mutex lock;
    std::deque<ClipToken> entries;  // oldest first
};

ClipTokenRegistry& tokens() {
    static ClipTokenRegistry instance;
    return instance;
}

// Compares the object, not just the id: a replacement under the same id is another object and
// fails, as does null.
bool still_registered(const std::shared_ptr<LiveNetworkSource>& source) {
    return source && sources::get(source->id()) == source;
}

}  // namespace

std::optional<ClipMatch> register_clip(const std::shared_ptr<LiveNetworkSource>& source, std::string_view track_uri) {
    const auto parsed = netlib_uri::parse(track_uri);
    if (!parsed || !source || parsed->source_id != source->id()) return std::nullopt;
    if (offline::is_offline() || !is_usable(source->state())) return std::nullopt;
    const std::string_view path = parsed->path;
    // For "Artist/Album/song.flac" the folder is "Artist/Album", the file name "song.flac" and the
    // parent "Album". For a bare "song.flac" the folder is empty and the parent stays unset.
    const auto slash = path.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    const std::string_view file_name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::optional<std::string_view> parent;
    if (const auto last = folder.substr(folder.rfind('/') == std::string_view::npos ? 0 : folder.rfind('/') + 1);
        !last.empty())
        parent = last;

    ClipSearchContext context(source);
    auto found = find_for_track(context, folder, parent, path, file_name);
    if (!found) return std::nullopt;
    auto clip_uri = netlib_uri::build(source->id(), found->first);
    if (!clip_uri) return std::nullopt;

    auto& registry = tokens();
    // Taken only after the blocking search, so a slow share does not hold up resolve or prune.
    // Checking the source under this lock means that a prune following a source change either
    // finds the new entry or came before a check that fails.
    std::lock_guard guard(registry.lock);
    if (!still_registered(source)) return std::nullopt;
    ClipMatch match{*clip_uri, assets::random_uuid_v4_hex(), found->second};
    if (registry.entries.size() >= kCapacity) registry.entries.pop_front();
    registry.entries.push_back(ClipToken{match.token, match.clip_uri, source});
    return match;
}

std::shared_ptr<LiveNetworkSource> resolve(std::string_view token, std::string_view clip_uri) {
    std::shared_ptr<LiveNetworkSource> source;
    {
        auto& registry = tokens();
        std::lock_guard guard(registry.lock);
        for (const auto& entry : registry.entries) {
            // Every entry is compared, in constant time, so the answer's timing
            // tells nothing about how much of a guessed token was right.
            const bool same = assets::tokens_equal(token, entry.token) && entry.clip_uri == clip_uri;
            if (same && !source) source = entry.source.lock();
        }
    }
    return still_registered(source) ? source : nullptr;
}

void prune() {
    auto& registry = tokens();
    std::lock_guard guard(registry.lock);
    std::erase_if(registry.entries, [](const ClipToken& entry) { return !still_registered(entry.source.lock()); });
}

}  // namespace larkspin::netlib::clip_tokens
