/*
 * Turns a queued change into a single HTTP request and reads back what its answer holds. The
 * change's type picks a build overload, which yields a Call, an empty optional when there is
 * nothing to send, or a refusal; the last two end the send before a request is made. Otherwise the
 * Call becomes a request under the row's operation id, with a JSON body if it has one, and its
 * Answer selects how the response is read.
 */
#include "app/remote/changes/send_change.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/remote/json_body.hpp"
#include "app/remote/local_namespace.hpp"
#include "app/remote/path_segment.hpp"
#include "app/remote/remote_client.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::remote::drain {

namespace {

using namespace mutation;

constexpr std::string_view kNeverCreatedPlaylist = "the playlist this edit belongs to was never created on the server";
constexpr std::string_view kNeverCreatedShare = "the share this edit belongs to was never created on the server";

// Picks the branch in send_change: Created and Song decode a JSON record from the response, while
// Nothing goes through send_empty.
enum class Answer { Nothing, Created, Song };

// What one change sends: method, path segments after the prefix, body (none:
// no body), the record the answer holds.
struct Call {
    // A view is enough here because the build overloads pass string literals.
    std::string_view method;
    std::string path;
    // No body differs from an empty one: an edit with no part set still sends an empty JSON
    // object.
    std::optional<std::string> body;
    Answer answer = Answer::Nothing;
};

// A body built member by member; its members go out in ascending byte order of
// their keys, whatever order they were put in.
class Body {
public:
    template <class T>
    Body& put(std::string_view key, const T& value) {
        // The value is encoded at once, so temporaries can be passed in. A key put twice would
        // appear twice, as nothing replaces the earlier member.
        members_.emplace_back(std::string(key), wire::to_json(value));
        return *this;
    }
    std::string done() {
        // A share put together as track_ids, description, expires_at goes out as description,
        // expires_at, track_ids.
        std::sort(members_.begin(), members_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        wire::JsonWriter w;
        w.begin_object();
        for (const auto& [key, value] : members_) {
            w.key(key);
            // The value is already JSON text; encoding it again would turn it into a quoted
            // string.
            w.raw(value);
        }
        w.end_object();
        return w.take();
    }

private:
    std::vector<std::pair<std::string, std::string>> members_;
};

// prefix + each segment percent-encoded; none when a segment cannot be one.
std::optional<std::string> path_of(std::string_view prefix, std::initializer_list<std::string_view> ids) {
    // The prefix brings its own trailing slash, so slashes are added only between segments:
    // "/api/v2/ratings/" with x and 7 gives "/api/v2/ratings/x/7".
    std::string path(prefix);
    bool first = true;
    for (const auto id : ids) {
        auto segment = client::encode_path_segment(id);
        if (!segment) return std::nullopt;
        if (!first) path += '/';
        path += *segment;
        first = false;
    }
    return path;
}

using Built = tl::expected<std::optional<Call>, RemoteRequestError>;

// Turns a missing path into a refusal, so overloads can hand over the result of path_of unchecked.
Built with_path(std::optional<std::string> path, std::string_view method, std::optional<std::string> body,
                Answer answer = Answer::Nothing) {
    if (!path) return tl::unexpected(RemoteRequestError::refused(std::string(kUnusableIdentifier)));
    return Call{method, std::move(*path), std::move(body), answer};
}

Built build(const SetFavorite& c) {
    return with_path(path_of("/api/v2/favorites/", {c.entity_type, c.entity_id}), c.starred ? "PUT" : "DELETE",
                     std::nullopt);
}
Built build(const SetRating& c) {
    return with_path(path_of("/api/v2/ratings/", {c.entity_type, c.entity_id}), "PUT",
                     Body().put("rating", c.rating).done());
}
// Clearing has no method of its own: it is the SetRating request with a rating of 0.
Built build(const ClearRating& c) {
    return with_path(path_of("/api/v2/ratings/", {c.entity_type, c.entity_id}), "PUT",
                     Body().put("rating", 0).done());
}
// The placeholder id stays out of the body; the server's id comes back in the Created answer.
Built build(const CreatePlaylist& c) {
    return Call{"POST", "/api/v2/playlists", Body().put("name", c.name).put("track_ids", c.track_ids).done(),
                Answer::Created};
}
Built build(const UpdatePlaylist& c) {
    // The path needs an id the server knows. An edit still under a placeholder has none, so it is
    // refused without a request.
    if (is_local_namespace_id(c.playlist_id)) return tl::unexpected(RemoteRequestError::refused(std::string(kNeverCreatedPlaylist)));
    Body body;
    if (c.name) body.put("name", *c.name);
    if (c.comment) body.put("comment", *c.comment);
    if (c.is_public) body.put("public", *c.is_public);
    if (!c.add.empty()) body.put("add", c.add);
    if (!c.remove_indexes.empty()) body.put("remove_indexes", c.remove_indexes);
    // Clearing is sent as a list of field names, apart from the members that set values.
    if (c.clear_comment) body.put("clear", std::vector<std::string_view>{"comment"});
    return with_path(path_of("/api/v2/playlists/", {c.playlist_id}), "PATCH", body.done());
}
Built build(const DeletePlaylist& c) {
    // Unlike an edit, deleting something the server never had counts as done: the empty optional
    // makes send_change report success without a request.
    if (is_local_namespace_id(c.playlist_id)) return std::optional<Call>{};
    return with_path(path_of("/api/v2/playlists/", {c.playlist_id}), "DELETE", std::nullopt);
}
Built build(const Scrobble& c) {
    return Call{"POST", "/api/v2/scrobbles",
                Body().put("track_id", c.track_id).put("submission", c.submission).put("played_at", c.played_at).done()};
}
Built build(const SaveQueue& c) {
    return Call{"PUT", "/api/v2/queue",
                Body()
                    .put("track_ids", c.track_ids)
                    .put("current", c.current)
                    .put("position_ms", c.position_ms)
                    .put("client", c.client)
                    .done()};
}
Built build(const CreateShare& c) {
    return Call{"POST", "/api/v2/shares",
                Body()
                    .put("track_ids", c.track_ids)
                    .put("description", c.description)
                    .put("expires_at", c.expires_at)
                    .done(),
                Answer::Created};
}
Built build(const UpdateShare& c) {
    if (is_local_namespace_id(c.share_id)) return tl::unexpected(RemoteRequestError::refused(std::string(kNeverCreatedShare)));
    Body body;
    if (c.description) body.put("description", *c.description);
    if (c.expires_at) body.put("expires_at", *c.expires_at);
    // One list collects both flags, so clearing both fields sends a single "clear" member with
    // description and expires_at.
    std::vector<std::string_view> clear;
    if (c.clear_description) clear.push_back("description");
    if (c.clear_expires_at) clear.push_back("expires_at");
    if (!clear.empty()) body.put("clear", clear);
    return with_path(path_of("/api/v2/shares/", {c.share_id}), "PATCH", body.done());
}
Built build(const DeleteShare& c) {
    if (is_local_namespace_id(c.share_id)) return std::optional<Call>{};
    return with_path(path_of("/api/v2/shares/", {c.share_id}), "DELETE", std::nullopt);
}
// Puts all six tags whatever they hold, unlike the playlist and share edits, which put only the
// parts that are set.
Built build(const UpdateTrackMetadata& c) {
    return with_path(path_of("/api/v2/tracks/", {c.track_id}), "PATCH",
                     Body()
                         .put("title", c.title)
                         .put("artists", c.artists)
                         .put("genres", c.genres)
                         .put("year", c.year)
                         .put("track_number", c.track_number)
                         .put("disc_number", c.disc_number)
                         .done(),
                     Answer::Song);
}

}  // namespace

tl::expected<SendOutcome, RemoteRequestError> send_change(const RemoteClient& client, const PendingChange& pending) {
    // Each type the Mutation variant can hold needs a build overload for this to compile.
    auto built = std::visit([](const auto& c) { return build(c); }, pending.change);
    if (!built) return tl::unexpected(built.error());
    if (!*built) return SendOutcome{};
    Call& call = **built;
    // The id comes from the stored row, so sending the same row again carries the same operation
    // id.
    auto request = client.mutation_request(call.method, call.path, pending.operation_id);
    if (call.body) set_json_body(request, std::move(*call.body));
    switch (call.answer) {
        case Answer::Created: {
            auto created = client.fetch_json<Created>(std::move(request));
            if (!created) return tl::unexpected(created.error());
            // An id from the local namespace would make later edits and deletes look as if they
            // were never created, so such an answer fails the send.
            auto checked = reject_local_namespace_id(std::move(*created));
            if (!checked) return tl::unexpected(checked.error());
            return SendOutcome{std::move(*checked)};
        }
        case Answer::Song: {
            auto song = client.fetch_json<SongItem>(std::move(request));
            if (!song) return tl::unexpected(song.error());
            return SendOutcome{std::move(*song)};
        }
        case Answer::Nothing: break;
    }
    auto sent = client.send_empty(std::move(request));
    if (!sent) return tl::unexpected(sent.error());
    return SendOutcome{};
}

}  // namespace larkspin::remote::drain
