/*
 * Turns paths handed in from outside into a play list and gathers what the player shows about one
 * file. expand_paths runs one ListingWalk over its given paths, so the file list and the entry
 * count carry over from folder to folder. filter_playable keeps a list as given but shifts its
 * start index to match what survives. probe_file begins with the file name as title, then takes
 * one of three routes: DSD header and tags, a plain length probe, or the scanner's record of a
 * tagged file.
 */
#include "app/external_playback/files.hpp"

#include <algorithm>
#include <system_error>

#include "core/audio_format/decoder_open.hpp"
#include "core/audio_format/dsd/parser.hpp"
#include "core/audio_format/dsd/tags.hpp"
#include "core/media/file_source.hpp"
#include "core/scanner/clips/path_keys.hpp"
#include "core/scanner/extract/artwork.hpp"
#include "core/scanner/extract/indexable.hpp"
#include "core/scanner/extract/read_tagged.hpp"
#include "core/scanner/extract/tagged_record.hpp"

namespace larkspin::external_playback {
namespace {

constexpr std::string_view kListSkippedFolder = ".larkspin";

// The walk's running totals, shared by the given paths of one listing.
struct ListingWalk {
    std::vector<std::filesystem::path> files;
    std::size_t max_entries = kMaxVisitedEntries;
    std::size_t visited = 0;

    bool full() const { return files.size() >= kMaxListedFiles; }
    // The count covers folder entries only: a path given by hand still enters
    // after the walks have used it up.
    bool counted_out() const { return visited >= max_entries; }

    void offer_file(const std::filesystem::path& file) {
        if (!full() && scanner::extract::is_indexable(file)) files.push_back(file);
    }

    void walk_folder(const std::filesystem::path& folder) {
        std::error_code ec;
        std::vector<std::filesystem::directory_entry> entries;
        // The sort below needs the whole listing. An error part way ends the loop but keeps the
        // entries read so far, and the iterator is gone before the walk goes deeper, so open
        // folder handles do not add up with depth.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(*it);
        // Byte order of the names, whatever order the file system lists them in.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.path().filename().native() < b.path().filename().native();
        });
        for (const auto& entry : entries) {
            // The totals outlive a nested walk, so once a limit is hit the levels above stop as
            // well. With max_entries 3 and a folder holding file a, folder b with file c, and file
            // d, the walk counts a, b and c and never looks at d.
            if (full() || counted_out()) return;
            ++visited;
            std::error_code kind_ec;
            // The folder and file tests below follow links, so this test has to come first: a link
            // back to a parent folder would otherwise send the walk round in circles.
            if (entry.is_symlink(kind_ec)) {
                // A link to a file plays; a link to a folder is not followed.
                if (entry.is_regular_file(kind_ec)) offer_file(entry.path());
                continue;
            }
            if (entry.is_directory(kind_ec)) {
                // Only entries met during a walk are held against this name; a folder so named
                // that is itself a given path is walked.
                if (entry.path().filename() != kListSkippedFolder) walk_folder(entry.path());
            } else if (entry.is_regular_file(kind_ec)) {
                offer_file(entry.path());
            }
        }
    }
};

}  // namespace

bool is_playable_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && scanner::extract::is_indexable(path);
}

std::vector<std::filesystem::path> expand_paths(const std::vector<std::filesystem::path>& paths,
                                                std::size_t max_entries) {
    ListingWalk walk;
    walk.max_entries = max_entries;
    for (const auto& path : paths) {
        if (walk.full()) break;
        std::error_code ec;
        // Links are followed here, so a given link to a folder is walked, unlike one met inside a
        // folder.
        const auto status = std::filesystem::status(path, ec);
        if (ec) continue;
        if (std::filesystem::is_directory(status)) walk.walk_folder(path);
        else if (std::filesystem::is_regular_file(status)) walk.offer_file(path);
    }
    return std::move(walk.files);
}

std::optional<PlayableFiles> filter_playable(const std::vector<std::filesystem::path>& paths, std::size_t start) {
    PlayableFiles kept;
    std::optional<std::size_t> index;
    for (std::size_t place = 0; place < paths.size(); ++place) {
        if (!is_playable_file(paths[place])) continue;
        // The size before the push is the place this file is about to take. With four paths of
        // which the second and fourth are playable and start 2, the fourth (place 3) sets index 1.
        // With start 4 no place qualifies, and the last kept file, again 1, is used.
        if (!index && place >= start) index = kept.files.size();
        kept.files.push_back(paths[place]);
    }
    // Has to come before the fallback below, where size() - 1 would wrap round on an empty list.
    if (kept.files.empty()) return std::nullopt;
    kept.index = index.value_or(kept.files.size() - 1);
    return kept;
}

namespace {

void set_artwork(ExternalFileInfo& info, const std::filesystem::path& artwork_folder,
                 const std::optional<scanner::ArtworkInput>& artwork) {
    if (artwork) info.cover_path = (artwork_folder / (artwork->hash + "." + artwork->format)).string();
}

void set_folder_cover(ExternalFileInfo& info, const std::filesystem::path& file,
                      const std::filesystem::path& artwork_folder) {
    set_artwork(info, artwork_folder, scanner::artwork::find_folder_cover(file, artwork_folder));
}

bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// A DSF or DSDIFF file: its length from the header, when the header readers take
// it, and its title and artist from its DSD tags, which are read either way.
void probe_dsd_file(ExternalFileInfo& info, const std::filesystem::path& file, bool is_dff) {
    auto source = media::FileSource::open(file.string());
    if (!source) return;
    auto header = is_dff ? dsd::parse_dff_header(**source) : dsd::parse_dsf_header(**source);
    // The 128-bit product keeps sample_count * 1000 from overflowing, and the test avoids dividing
    // by zero. At 2822400 samples a second, 508032000 samples give 180000 ms; fractions of a
    // millisecond are cut off.
    if (header && header->sample_rate != 0)
        info.duration_ms = static_cast<std::uint64_t>(static_cast<unsigned __int128>(header->sample_count) * 1000 /
                                                      header->sample_rate);
    auto tags = dsd::read_file_tags(**source, is_dff);
    if (!tags) return;
    // A blank tag title leaves the file name that probe_file stored before the call.
    if (tags->title && !is_blank(*tags->title)) info.title = *tags->title;
    info.artist = tags->artist;
}

std::uint64_t probed_duration(const std::filesystem::path& file) {
    const auto stream = host_impl::probe_path(file);
    return stream ? stream->duration_ms : 0;
}

}  // namespace

ExternalFileInfo probe_file(const std::filesystem::path& file, const std::filesystem::path& artwork_folder) {
    ExternalFileInfo info;
    info.title = scanner::extract::title_from_file_name(file);
    const std::string ext = scanner::paths::lowercase_extension(file).value_or("");
    if (ext == "dsf" || ext == "dff") {
        probe_dsd_file(info, file, ext == "dff");
        set_folder_cover(info, file, artwork_folder);
        return info;
    }
    scanner::extract::CustomTagsRead custom;
    auto tags = scanner::extract::read_tagged_file(file, &custom);
    if (!tags) {
        info.duration_ms = probed_duration(file);
        set_folder_cover(info, file, artwork_folder);
        return info;
    }
    scanner::extract::RecordContext context;
    context.artwork_folder = artwork_folder;
    // The context holds a pointer, so custom has to stay alive until record_from_tags has
    // returned.
    context.custom_tags = &custom;
    // The scanner's own reading of a tagged file: the primary tag's title, artist
    // and gains, the embedded picture saved, else the folder's cover.
    auto record = scanner::extract::record_from_tags(file, *tags, context);
    info.title = std::move(record.title);
    info.artist = std::move(record.artist);
    info.duration_ms = record.duration_ms;
    info.gain.track_gain_db = record.rg_track_gain_db;
    info.gain.track_peak = record.rg_track_peak;
    info.gain.album_gain_db = record.rg_album_gain_db;
    info.gain.album_peak = record.rg_album_peak;
    set_artwork(info, artwork_folder, record.artwork);
    return info;
}

}  // namespace larkspin::external_playback
