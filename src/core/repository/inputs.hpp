#pragma once
// The records with which the interface asks to create or change a library, a
// profile or a playlist, to move duplicates to the recycle bin, and to search with
// filters. Only read, never written; each is the value of one command argument.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin {

struct CreateLibraryInput {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> color_id;
    std::optional<std::string> icon_id;
};

constexpr auto describe(wire::Tag<CreateLibraryInput>) {
    return wire::record<CreateLibraryInput>(
        "CreateLibraryInput", wire::field("name", &CreateLibraryInput::name),
        wire::field("description", &CreateLibraryInput::description),
        wire::field("color_id", &CreateLibraryInput::color_id), wire::field("icon_id", &CreateLibraryInput::icon_id));
}

struct UpdateLibraryInput {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> color_id;
    std::optional<std::string> icon_id;
};

constexpr auto describe(wire::Tag<UpdateLibraryInput>) {
    return wire::record<UpdateLibraryInput>(
        "UpdateLibraryInput", wire::field("name", &UpdateLibraryInput::name),
        wire::field("description", &UpdateLibraryInput::description),
        wire::field("color_id", &UpdateLibraryInput::color_id), wire::field("icon_id", &UpdateLibraryInput::icon_id));
}

// avatar_hash is read but a new profile never takes it: pictures are set afterwards.
struct CreateProfileInput {
    std::string name;
    std::optional<std::string> color_id;
    std::optional<std::string> avatar_hash;
};

constexpr auto describe(wire::Tag<CreateProfileInput>) {
    return wire::record<CreateProfileInput>("CreateProfileInput", wire::field("name", &CreateProfileInput::name),
                                            wire::field("color_id", &CreateProfileInput::color_id),
                                            wire::field("avatar_hash", &CreateProfileInput::avatar_hash));
}

struct CreatePlaylistInput {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> color_id;
    std::optional<std::string> color_mode;
    std::optional<std::string> icon_id;
};

constexpr auto describe(wire::Tag<CreatePlaylistInput>) {
    return wire::record<CreatePlaylistInput>(
        "CreatePlaylistInput", wire::field("name", &CreatePlaylistInput::name),
        wire::field("description", &CreatePlaylistInput::description),
        wire::field("color_id", &CreatePlaylistInput::color_id),
        wire::field("color_mode", &CreatePlaylistInput::color_mode),
        wire::field("icon_id", &CreatePlaylistInput::icon_id));
}

struct UpdatePlaylistInput {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> color_id;
    std::optional<std::string> color_mode;
    std::optional<std::string> icon_id;
};

constexpr auto describe(wire::Tag<UpdatePlaylistInput>) {
    return wire::record<UpdatePlaylistInput>(
        "UpdatePlaylistInput", wire::field("name", &UpdatePlaylistInput::name),
        wire::field("description", &UpdatePlaylistInput::description),
        wire::field("color_id", &UpdatePlaylistInput::color_id),
        wire::field("color_mode", &UpdatePlaylistInput::color_mode),
        wire::field("icon_id", &UpdatePlaylistInput::icon_id));
}

// One group of duplicates: the track kept and the tracks sent to the recycle bin.
struct TrashGroup {
    std::int64_t keep_id = 0;
    std::vector<std::int64_t> trash_ids;
};

constexpr auto describe(wire::Tag<TrashGroup>) {
    return wire::record<TrashGroup>("TrashGroup", wire::field("keep_id", &TrashGroup::keep_id),
                                    wire::field("trash_ids", &TrashGroup::trash_ids));
}

// Every filter is optional, also in the array form, which may stop after any element.
struct SearchFilters {
    std::optional<std::string> query;
    std::optional<std::vector<std::int64_t>> genre_ids;
    std::optional<std::int64_t> year_min;
    std::optional<std::int64_t> year_max;
    std::optional<double> bpm_min;
    std::optional<double> bpm_max;
    std::optional<std::int64_t> duration_min_ms;
    std::optional<std::int64_t> duration_max_ms;
    std::optional<std::vector<std::string>> formats;
    std::optional<std::int64_t> min_sample_rate;
    std::optional<std::int64_t> min_bit_depth;
    std::optional<bool> hi_res_only;
    std::optional<bool> liked_only;
};

constexpr auto describe(wire::Tag<SearchFilters>) {
    return wire::record<SearchFilters>(
        "SearchFilters", wire::field("query", &SearchFilters::query).default_init(),
        wire::field("genre_ids", &SearchFilters::genre_ids).default_init(),
        wire::field("year_min", &SearchFilters::year_min).default_init(),
        wire::field("year_max", &SearchFilters::year_max).default_init(),
        wire::field("bpm_min", &SearchFilters::bpm_min).default_init(),
        wire::field("bpm_max", &SearchFilters::bpm_max).default_init(),
        wire::field("duration_min_ms", &SearchFilters::duration_min_ms).default_init(),
        wire::field("duration_max_ms", &SearchFilters::duration_max_ms).default_init(),
        wire::field("formats", &SearchFilters::formats).default_init(),
        wire::field("min_sample_rate", &SearchFilters::min_sample_rate).default_init(),
        wire::field("min_bit_depth", &SearchFilters::min_bit_depth).default_init(),
        wire::field("hi_res_only", &SearchFilters::hi_res_only).default_init(),
        wire::field("liked_only", &SearchFilters::liked_only).default_init());
}

}  // namespace larkspin
