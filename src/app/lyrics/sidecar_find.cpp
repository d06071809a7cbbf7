// Finding the lyrics file a user keeps beside an audio file, and reading one.
#include <array>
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

// The slot of a file named like the audio file, or none.
std::optional<std::size_t> slot_of(std::string_view name, std::string_view stem) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view entry_stem = name.substr(0, dot);
    if (!base::equals_ignore_ascii_case(entry_stem, stem) || !base::is_valid_utf8(entry_stem)) return std::nullopt;
    const std::string_view extension = name.substr(dot + 1);
    for (std::size_t slot = 0; slot < kSlotExtensions.size(); ++slot)
        if (base::equals_lower_ascii(extension, kSlotExtensions[slot])) return slot;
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

// One pass over the folder: the files named like the audio file and the
// "lyrics" subfolders. A folder that cannot be listed is empty.
Listing list_folder(const fs::path& folder, std::string_view stem, bool want_lyrics_folders) {
    Listing listing;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const auto& entry = *it;
        const std::string name = entry.path().filename().native();
        std::error_code type_ec;
        if (want_lyrics_folders && name.size() == kLyricsFolder.size() &&
            base::equals_lower_ascii(name, kLyricsFolder)) {
            if (entry.is_directory(type_ec) && !entry.is_symlink(type_ec))
                listing.lyrics_folders.push_back(entry.path());
            continue;
        }
        const auto slot = slot_of(name, stem);
        if (slot && entry.is_regular_file(type_ec)) listing.slots[*slot] = entry.path();
    }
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

std::optional<SidecarCandidate> find(const fs::path& audio) {
    const fs::path folder = audio.parent_path();
    const std::string stem = audio.stem().native();
    if (folder.empty() || stem.empty() || !base::is_valid_utf8(stem)) return std::nullopt;
    const Listing listing = list_folder(folder, stem, true);
    if (auto found = choose(listing.slots)) return found;
    for (const auto& sub : listing.lyrics_folders) {
        if (auto found = find_in_folder(sub, stem)) return found;
    }
    return std::nullopt;
}

}  // namespace larkspin::lyrics::sidecar
