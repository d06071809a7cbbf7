// Finding the lyrics file a user keeps beside an audio file, and reading one.
#include <sys/stat.h>
#include <time.h>

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "app/lyrics/lyrics_file.hpp"
#include "app/lyrics/sidecar.hpp"
#include "core/base/strings.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/lyrics/detect_format.hpp"
#include "core/lyrics/lyrics_format.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/xml_guard.hpp"

namespace larkspin::lyrics {

namespace fs = std::filesystem;

std::optional<SidecarText> read_sidecar_candidate(std::uint64_t index, const std::optional<fs::path>& path) {
    if (!path) return std::nullopt;
    auto decoded = read_lyrics_file(*path);
    if (!decoded) return std::nullopt;
    const std::string_view trimmed = text::trim_white_space(*decoded);
    if (trimmed.empty()) return std::nullopt;
    SidecarText candidate{index, std::nullopt, std::string(trimmed)};
    std::error_code ec;
    const auto modified = fs::last_write_time(*path, ec);
    if (!ec) candidate.modified = modified;
    return candidate;
}

}  // namespace larkspin::lyrics

namespace larkspin::lyrics::sidecar {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> kSlotExtensions = {"txt", "lrc", "ttml"};
constexpr std::string_view kLyricsFolder = "lyrics";

// A lyrics file's stem and slot (0 txt, 1 lrc, 2 ttml) by its name; none for
// any other name, and for a stem that is not valid UTF-8.
struct LyricsName {
    std::string_view stem;
    std::size_t slot = 0;
};

std::optional<LyricsName> lyrics_name(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view stem = name.substr(0, dot);
    const std::string_view extension = name.substr(dot + 1);
    for (std::size_t slot = 0; slot < kSlotExtensions.size(); ++slot)
        if (base::equals_lower_ascii(extension, kSlotExtensions[slot]) && base::is_valid_utf8(stem))
            return LyricsName{stem, slot};
    return std::nullopt;
}

bool has_text(const pugi::xml_node& node) {
    for (const auto& child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            if (child.value()[0] != '\0') return true;
        } else if (child.type() == pugi::node_element && has_text(child)) {
            return true;
        }
    }
    return false;
}

std::string_view local_name(const char* name) {
    const std::string_view full(name);
    const auto colon = full.rfind(':');
    return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

// Whether some `p` element at or below `node` holds text; iterative, so a deeply
// nested document cannot exhaust the stack.
bool some_paragraph_has_text(const pugi::xml_node& root) {
    std::vector<pugi::xml_node> pending{root};
    while (!pending.empty()) {
        const auto node = pending.back();
        pending.pop_back();
        if (local_name(node.name()) == "p" && has_text(node)) return true;
        for (const auto& child : node.children())
            if (child.type() == pugi::node_element) pending.push_back(child);
    }
    return false;
}

std::optional<SidecarCandidate> classify(SidecarText file) {
    const Format format = detect_format(file.text);
    if (format == Format::Ttml && !is_usable_ttml(file.text)) return std::nullopt;
    const auto level = lyrics_format::sync_level(format, file.text);
    return SidecarCandidate{std::move(file), format, level};
}

// Whether `a` ranks above `b`: finer timing, then the newer file (a known time
// beats none), then the later slot.
bool ranks_above(const SidecarCandidate& a, const SidecarCandidate& b) {
    if (a.sync_level != b.sync_level) return a.sync_level > b.sync_level;
    if (a.file.modified != b.file.modified) {
        if (!a.file.modified || !b.file.modified) return a.file.modified.has_value();
        return *a.file.modified > *b.file.modified;
    }
    return a.file.index > b.file.index;
}

struct Listing {
    std::array<std::optional<fs::path>, 3> slots;
    std::vector<fs::path> lyrics_folders;
};

std::atomic<std::uint64_t> listings_made{0};

// Goes once over the folder, handing `lyrics_file` each plain file (or link to
// one) named like a lyrics file, in listing order, and, when wanted, collecting
// the "lyrics" subfolders (real folders, any ASCII case). A folder that cannot
// be listed has nothing.
template <class LyricsFile>
void each_lyrics_entry(const fs::path& folder, bool want_lyrics_folders, std::vector<fs::path>& lyrics_folders,
                       LyricsFile&& lyrics_file) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (!ec) listings_made.fetch_add(1, std::memory_order_relaxed);
    for (; !ec && it != end; it.increment(ec)) {
        const auto& entry = *it;
        const std::string name = entry.path().filename().native();
        std::error_code type_ec;
        if (want_lyrics_folders && name.size() == kLyricsFolder.size() &&
            base::equals_lower_ascii(name, kLyricsFolder)) {
            if (entry.is_directory(type_ec) && !entry.is_symlink(type_ec)) lyrics_folders.push_back(entry.path());
            continue;
        }
        const auto lyrics = lyrics_name(name);
        if (lyrics && entry.is_regular_file(type_ec)) lyrics_file(*lyrics, entry.path());
    }
}

// The files named like the audio file (any ASCII case; the last of each slot
// in listing order) and the "lyrics" subfolders.
Listing list_folder(const fs::path& folder, std::string_view stem, bool want_lyrics_folders) {
    Listing listing;
    each_lyrics_entry(folder, want_lyrics_folders, listing.lyrics_folders,
                      [&](const LyricsName& lyrics, const fs::path& path) {
                          if (base::equals_ignore_ascii_case(lyrics.stem, stem)) listing.slots[lyrics.slot] = path;
                      });
    return listing;
}

std::optional<SidecarCandidate> choose(const std::array<std::optional<fs::path>, 3>& slots) {
    std::optional<SidecarCandidate> best;
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        auto file = read_sidecar_candidate(slot, slots[slot]);
        if (!file) continue;
        auto candidate = classify(std::move(*file));
        if (candidate && (!best || ranks_above(*candidate, *best))) best = std::move(candidate);
    }
    return best;
}

}  // namespace

bool is_usable_ttml(std::string_view text) {
    if (!xml_guard::admits(text)) return false;
    pugi::xml_document document;
    const auto parsed = document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) return false;
    const auto root = document.document_element();
    return root && local_name(root.name()) == "tt" && some_paragraph_has_text(root);
}

std::optional<SidecarCandidate> find_in_folder(const fs::path& folder, std::string_view stem) {
    return choose(list_folder(folder, stem, false).slots);
}

namespace {

// The search of find: `list` gives a folder's files named like the audio file
// (and, when asked, its "lyrics" subfolders) as list_folder does.
template <class ListFolder>
std::optional<SidecarCandidate> find_through(const fs::path& audio, ListFolder&& list) {
    const fs::path folder = audio.parent_path();
    const std::string stem = audio.stem().native();
    if (folder.empty() || stem.empty() || !base::is_valid_utf8(stem)) return std::nullopt;
    const Listing listing = list(folder, stem, true);
    if (auto found = choose(listing.slots)) return found;
    for (const auto& sub : listing.lyrics_folders) {
        if (auto found = choose(list(sub, stem, false).slots)) return found;
    }
    return std::nullopt;
}

// What a folder was when it was listed: the same folder, unchanged, has the
// same stamp.
struct FolderStamp {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modified_s = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FolderStamp&) const = default;
};

// The folders of a walk kept at a time: a walk in library order takes a
// folder's tracks together, so a track's folder, its "lyrics" subfolders and
// the folder before are all it comes back to; a folder of 20,000 lyrics files
// keeps a few megabytes.
constexpr std::size_t kListedFoldersKept = 4;
// A folder changed this recently when it was listed is listed again at its
// next use: a file added in the same tick of the file system's clock would not
// move its time on.
constexpr std::int64_t kSettledFolderSeconds = 2;

std::optional<FolderStamp> stamp_now(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
    return FolderStamp{info.st_dev, info.st_ino, static_cast<std::int64_t>(info.st_mtim.tv_sec),
                       static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

bool settled(const FolderStamp& stamp) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) - stamp.modified_s > kSettledFolderSeconds;
}

}  // namespace

struct FolderListings::Folder {
    // By the stem lower-cased in ASCII: the last txt, lrc and ttml file of that
    // name in listing order, as a look-up of one stem keeps.
    std::unordered_map<std::string, std::array<std::optional<fs::path>, 3>> by_stem;
    std::vector<fs::path> lyrics_folders;
    // None when the folder had changed too recently to be trusted again.
    std::optional<FolderStamp> stamp;
};

struct FolderListings::Kept {
    std::list<std::pair<std::string, std::shared_ptr<const Folder>>> recent;  // the last used first
};

FolderListings::FolderListings() : kept_(std::make_unique<Kept>()) {}
FolderListings::~FolderListings() = default;

std::shared_ptr<const FolderListings::Folder> FolderListings::folder(const fs::path& path) {
    // Taken before the listing: a change while it runs moves the time past this.
    const auto stamp = stamp_now(path);
    auto& recent = kept_->recent;
    for (auto it = recent.begin(); it != recent.end(); ++it) {
        if (it->first != path.native()) continue;
        if (stamp && it->second->stamp == stamp) {
            recent.splice(recent.begin(), recent, it);
            return recent.front().second;
        }
        recent.erase(it);
        break;
    }
    auto listed = std::make_shared<Folder>();
    each_lyrics_entry(path, true, listed->lyrics_folders, [&](const LyricsName& lyrics, const fs::path& file) {
        listed->by_stem[base::to_lower_ascii(lyrics.stem)][lyrics.slot] = file;
    });
    if (stamp && settled(*stamp)) listed->stamp = stamp;
    recent.emplace_front(path.native(), listed);
    if (recent.size() > kListedFoldersKept) recent.pop_back();
    return listed;
}

std::optional<SidecarCandidate> find(const fs::path& audio) {
    return find_through(audio, list_folder);
}

std::optional<SidecarCandidate> find(const fs::path& audio, FolderListings& folders) {
    return find_through(audio, [&folders](const fs::path& folder, std::string_view stem, bool want_lyrics_folders) {
        const auto kept = folders.folder(folder);
        Listing listing;
        if (const auto found = kept->by_stem.find(base::to_lower_ascii(stem)); found != kept->by_stem.end())
            listing.slots = found->second;
        if (want_lyrics_folders) listing.lyrics_folders = kept->lyrics_folders;
        return listing;
    });
}

std::uint64_t folder_listings_made() { return listings_made.load(std::memory_order_relaxed); }

}  // namespace larkspin::lyrics::sidecar
