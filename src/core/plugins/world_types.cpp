/*
 * Builds the table of function signatures that a component of each world is checked against, and
 * finds a row by world name. One builder per family of worlds lists its functions; the three
 * enricher versions share a builder that takes the version number. The table is put together on
 * the first call of world_types, and find_world_types hands out pointers into it. A change to a
 * name, a field or the order in a builder changes what the host expects of published plug-ins.
 */
#include "core/plugins/world_types.hpp"

#include "core/plugins/canvas_world.hpp"
#include "core/plugins/metadata_world.hpp"
#include "core/wasm/component/type_builders.hpp"

namespace larkspin::plugins {
namespace {

namespace t = wasm::component::types;
using wasm::component::ExpectedFunction;
using wasm::component::ValTypeRef;

// The usual return shape: the value on success, a string on error. Of the functions listed here,
// only the UI's manifest returns its value bare.
ValTypeRef text_result(ValTypeRef ok) { return t::result(std::move(ok), t::string()); }
ValTypeRef optional_text() { return t::option(t::string()); }

std::vector<ExpectedFunction> ui_functions()
{
    const ValTypeRef mount_point = t::record({{"sidebar-label", t::string()},
                                              {"sidebar-icon", optional_text()},
                                              {"initial-path", t::string()}});
    // Keep the order of these rows: the host looks the functions up in it. The same holds for the
    // lists of the other builders.
    return {
        {kUiManifest, t::func({}, mount_point)},
        {kUiRender, t::func({{"path", t::string()}}, text_result(t::string()))},
        {kUiOnEvent, t::func({{"event", t::string()}, {"payload", t::string()}}, text_result(t::string()))},
    };
}

std::vector<ExpectedFunction> canvas_functions()
{
    const ValTypeRef canvas = t::record({{"url", t::string()}, {"entity-id", optional_text()}});
    // An option inside a result leaves three answers apart: a canvas, no canvas for this track,
    // and an error text.
    return {{canvas_world::kTrackCanvas,
             t::func({{"artist", t::string()},
                      {"title", t::string()},
                      {"album", optional_text()},
                      {"duration-ms", t::option(t::u32())}},
                     text_result(t::option(canvas)))}};
}

std::vector<ExpectedFunction> source_functions()
{
    const ValTypeRef entry =
        t::record({{"label", t::string()}, {"query", t::string()}, {"icon-url", optional_text()}});
    // Here the duration is a plain u32 that the plug-in must supply, unlike the optional one in
    // the canvas and enricher queries.
    const ValTypeRef track = t::record({{"id", t::string()},
                                        {"title", t::string()},
                                        {"artist", t::string()},
                                        {"album", optional_text()},
                                        {"duration-ms", t::u32()},
                                        {"artwork-url", optional_text()},
                                        {"icy-url", optional_text()}});
    return {
        {kSourceListEntries, t::func({}, text_result(t::list(entry)))},
        {kSourceResolve, t::func({{"query", t::string()}}, text_result(t::list(track)))},
        {kSourceStreamUrl, t::func({{"track-id", t::string()}}, text_result(t::string()))},
    };
}

// Enricher version 1, 2 or 3.
std::vector<ExpectedFunction> enricher_functions(int version)
{
    const ValTypeRef artist_details = t::record(
        {{"bio", optional_text()}, {"image-url", optional_text()}, {"similar", t::list(t::string())}});
    const ValTypeRef album_details = t::record({{"description", optional_text()},
                                                {"cover-url", optional_text()},
                                                {"track-count", t::option(t::u32())},
                                                {"motion-cover-url", optional_text()},
                                                {"motion-cover-tall-url", optional_text()}});
    // The lyrics types are built whatever the version: `line` serves version 1, `bundle` with its
    // documents versions 2 and 3, and `query` version 3 alone.
    const ValTypeRef document =
        t::record({{"content", t::string()},
                   {"format", t::enumeration({"plain", "lrc", "enhanced-lrc", "ttml"})},
                   {"language", optional_text()}});
    const ValTypeRef associated =
        t::record({{"kind", t::enumeration({"translation", "pronunciation"})}, {"document", document}});
    const ValTypeRef bundle = t::record({{"primary", document}, {"associated", t::list(associated)}});
    // The time is optional, so lyrics without timing fit the same record.
    const ValTypeRef line = t::record({{"time-ms", t::option(t::u32())}, {"text", t::string()}});
    const ValTypeRef query = t::record({{"artist", t::string()},
                                        {"title", t::string()},
                                        {"album", optional_text()},
                                        {"duration-ms", t::option(t::u32())},
                                        {"isrc", optional_text()}});
    // These two functions have the same signature in all three versions; only lyrics, added below,
    // differs.
    std::vector<ExpectedFunction> out = {
        {"artist-info", t::func({{"name", t::string()}}, text_result(artist_details))},
        {metadata_world::kAlbumInfo, t::func({{"artist", t::string()}, {"album", t::string()}}, text_result(album_details))},
    };
    // Version 1 takes artist and title and returns a list of lines; version 2 takes the same but
    // returns an optional bundle; version 3 keeps that return and takes one query record instead.
    // The last branch catches every number other than 1 and 2, so a fourth version would get the
    // signature of version 3 until it has a branch of its own.
    if (version == 1)
        out.push_back({metadata_world::kLyrics,
                       t::func({{"artist", t::string()}, {"title", t::string()}}, text_result(t::list(line)))});
    else if (version == 2)
        out.push_back({metadata_world::kLyrics, t::func({{"artist", t::string()}, {"title", t::string()}},
                                                        text_result(t::option(bundle)))});
    else
        out.push_back({metadata_world::kLyrics, t::func({{"query", query}}, text_result(t::option(bundle)))});
    return out;
}

}  // namespace

const std::vector<WorldTypes>& world_types()
{
    // A function-local static is initialised once even when several threads call first together.
    // The vector is const from then on, so its rows do not move and pointers to them stay good.
    static const std::vector<WorldTypes> worlds = [] {
        std::vector<WorldTypes> out = {
            {kUiWorld, kUiInterface, ui_functions()},
            {canvas_world::kWorld, canvas_world::kInterface, canvas_functions()},
            {kSourceWorld, kSourceInterface, source_functions()},
        };
        // The position in kVersions is the version: index 0 builds version 1 and index 2 version
        // 3. Reordering that array would pair world names with the wrong lyrics signature.
        for (std::size_t i = 0; i < metadata_world::kVersions.size(); ++i)
            out.push_back({metadata_world::kVersions[i].world, metadata_world::kVersions[i].interface_name,
                           enricher_functions(static_cast<int>(i) + 1)});
        return out;
    }();
    return worlds;
}

const WorldTypes* find_world_types(std::string_view world) noexcept
{
    // The match is exact, version suffix included, so "larkspin:ui" does not find
    // "larkspin:ui/v1".
    for (const WorldTypes& w : world_types()) {
        if (w.world == world)
            return &w;
    }
    return nullptr;
}

}  // namespace larkspin::plugins
