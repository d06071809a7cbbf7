/*
 * Defines one plain struct per kind of change, the variant over them, and the wire description
 * that ties each struct to its tag and keys. The queue stores a change as JSON and the push pass
 * reads it back, so a payload may be decoded long after it was written. The kind name and both
 * directions of the JSON follow from that description. Playlist and share ids may be placeholders,
 * which named_collection finds and retargeted replaces, except in creations.
 */
#pragma once
// One queued change for the companion server (`Mutation`) and its stored form:
// compact JSON, internally tagged by "kind" first, every field written (absent
// values as null), read back in any key order with unknown keys skipped and
// duplicates, missing required fields and trailing text refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::remote::mutation {

// Holds the resulting state and not a toggle: starred false takes the mark off.
struct SetFavorite {
    std::string entity_type;
    std::string entity_id;
    bool starred = false;
    bool operator==(const SetFavorite&) const = default;
};
struct SetRating {
    std::string entity_type;
    std::string entity_id;
    std::uint8_t rating = 0;
    bool operator==(const SetRating&) const = default;
};
// Clearing is a kind of its own and carries no rating value.
struct ClearRating {
    std::string entity_type;
    std::string entity_id;
    bool operator==(const ClearRating&) const = default;
};
struct CreatePlaylist {
    // The placeholder under which adopt_playlist_id finds the local rows once the server has
    // answered, so it is not rewritten in the queue.
    std::string local_id;
    std::string name;
    std::vector<std::string> track_ids;
    bool operator==(const CreatePlaylist&) const = default;
};
struct UpdatePlaylist {
    // May be a placeholder while the creation is still queued ahead of this edit; rename_pending
    // rewrites it when the server's id arrives.
    std::string playlist_id;
    std::optional<std::string> name;
    std::optional<std::string> comment;
    std::optional<bool> is_public;
    std::vector<std::string> add;
    std::vector<std::uint64_t> remove_indexes;
    // Absent values are stored as null, so a null comment alone could not tell leaving it from
    // clearing it; this flag does.
    bool clear_comment = false;
    bool operator==(const UpdatePlaylist&) const = default;
};
struct DeletePlaylist {
    std::string playlist_id;
    bool operator==(const DeletePlaylist&) const = default;
};
struct Scrobble {
    std::string track_id;
    bool submission = false;
    // Not optional, though write::scrobble accepts a missing time, so a time has to be chosen
    // before the change is queued; left unset it is 0.
    std::int64_t played_at = 0;
    bool operator==(const Scrobble&) const = default;
};
// Holds the whole track list with the current track and position, not a difference to an earlier
// save.
struct SaveQueue {
    std::vector<std::string> track_ids;
    std::optional<std::string> current;
    std::int64_t position_ms = 0;
    std::optional<std::string> client;
    bool operator==(const SaveQueue&) const = default;
};
struct CreateShare {
    // Stays a placeholder like the playlist's: adopt_share_id needs it to find the local rows.
    std::string local_id;
    std::vector<std::string> track_ids;
    std::optional<std::string> description;
    std::optional<std::int64_t> expires_at;
    bool operator==(const CreateShare&) const = default;
};
struct UpdateShare {
    std::string share_id;
    std::optional<std::string> description;
    std::optional<std::int64_t> expires_at;
    // Both flags serve the same end as clear_comment: null in the stored form already stands for
    // an absent value.
    bool clear_description = false;
    bool clear_expires_at = false;
    bool operator==(const UpdateShare&) const = default;
};
struct DeleteShare {
    std::string share_id;
    bool operator==(const DeleteShare&) const = default;
};
// Artists and genres are lists, whereas the cached track keeps one text for each. Through the
// outer optional an absent list is stored as null and an empty one as an empty array, so the two
// stay distinct.
struct UpdateTrackMetadata {
    std::string track_id;
    std::optional<std::string> title;
    std::optional<std::vector<std::string>> artists;
    std::optional<std::vector<std::string>> genres;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> disc_number;
    bool operator==(const UpdateTrackMetadata&) const = default;
};

using Mutation = std::variant<SetFavorite, SetRating, ClearRating, CreatePlaylist, UpdatePlaylist, DeletePlaylist,
                              Scrobble, SaveQueue, CreateShare, UpdateShare, DeleteShare, UpdateTrackMetadata>;

// The alternatives stand in the variant's order, which kind_name relies on. Rows already queued
// are read with this description: renaming a tag or key, or adding a required field, makes them
// unreadable, and load_pending then marks them failed. New fields belong at the end of an
// alternative, because the array form reads by position.
constexpr auto describe(wire::Tag<Mutation>) {
    using wire::alternative;
    using wire::field;
    // DeleteShare with the id s1, for example, is stored as
    // {"kind":"delete_share","share_id":"s1"}. The key of is_public is "public", a C++ keyword
    // that no member can be named after. The clear flags read as false from a row without them.
    return wire::tagged_union<Mutation>(
        "Mutation", "kind",
        alternative<SetFavorite>("set_favorite", "SetFavorite", field("entity_type", &SetFavorite::entity_type),
                                 field("entity_id", &SetFavorite::entity_id), field("starred", &SetFavorite::starred)),
        alternative<SetRating>("set_rating", "SetRating", field("entity_type", &SetRating::entity_type),
                               field("entity_id", &SetRating::entity_id), field("rating", &SetRating::rating)),
        alternative<ClearRating>("clear_rating", "ClearRating", field("entity_type", &ClearRating::entity_type),
                                 field("entity_id", &ClearRating::entity_id)),
        alternative<CreatePlaylist>("create_playlist", "CreatePlaylist", field("local_id", &CreatePlaylist::local_id),
                                    field("name", &CreatePlaylist::name),
                                    field("track_ids", &CreatePlaylist::track_ids)),
        alternative<UpdatePlaylist>(
            "update_playlist", "UpdatePlaylist", field("playlist_id", &UpdatePlaylist::playlist_id),
            field("name", &UpdatePlaylist::name), field("comment", &UpdatePlaylist::comment),
            field("public", &UpdatePlaylist::is_public), field("add", &UpdatePlaylist::add),
            field("remove_indexes", &UpdatePlaylist::remove_indexes),
            field("clear_comment", &UpdatePlaylist::clear_comment).default_value(false)),
        alternative<DeletePlaylist>("delete_playlist", "DeletePlaylist",
                                    field("playlist_id", &DeletePlaylist::playlist_id)),
        alternative<Scrobble>("scrobble", "Scrobble", field("track_id", &Scrobble::track_id),
                              field("submission", &Scrobble::submission), field("played_at", &Scrobble::played_at)),
        alternative<SaveQueue>("save_queue", "SaveQueue", field("track_ids", &SaveQueue::track_ids),
                               field("current", &SaveQueue::current), field("position_ms", &SaveQueue::position_ms),
                               field("client", &SaveQueue::client)),
        alternative<CreateShare>("create_share", "CreateShare", field("local_id", &CreateShare::local_id),
                                 field("track_ids", &CreateShare::track_ids),
                                 field("description", &CreateShare::description),
                                 field("expires_at", &CreateShare::expires_at)),
        alternative<UpdateShare>("update_share", "UpdateShare", field("share_id", &UpdateShare::share_id),
                                 field("description", &UpdateShare::description),
                                 field("expires_at", &UpdateShare::expires_at),
                                 field("clear_description", &UpdateShare::clear_description).default_value(false),
                                 field("clear_expires_at", &UpdateShare::clear_expires_at).default_value(false)),
        alternative<DeleteShare>("delete_share", "DeleteShare", field("share_id", &DeleteShare::share_id)),
        alternative<UpdateTrackMetadata>(
            "update_track_metadata", "UpdateTrackMetadata", field("track_id", &UpdateTrackMetadata::track_id),
            field("title", &UpdateTrackMetadata::title), field("artists", &UpdateTrackMetadata::artists),
            field("genres", &UpdateTrackMetadata::genres), field("year", &UpdateTrackMetadata::year),
            field("track_number", &UpdateTrackMetadata::track_number),
            field("disc_number", &UpdateTrackMetadata::disc_number)));
}

// The "kind" value of the change, as the table's kind column holds it.
std::string_view kind_name(const Mutation& change);

// The stored form.
std::string to_json(const Mutation& change);
// The stored form read back; the error is the reader's message.
tl::expected<Mutation, std::string> from_json(std::string_view text);

// The playlist or share the change names (the creation's placeholder, or the
// target of an edit or delete); none for the kinds that name neither.
std::optional<std::string_view> named_collection(const Mutation& change);

// The same change aimed at `new_id`: edits and deletes of a playlist or share
// get the new identifier; creations and every other kind stay as they are.
Mutation retargeted(Mutation change, std::string_view new_id);

}  // namespace larkspin::remote::mutation
