/*
 * Gate between the collectors and the list of custom tags: push normalises one key and value and
 * appends the pair or silently drops it, and push_generic_items feeds it the items whose field the
 * tag model knows. push does not look for earlier pairs, so keep_first_of_each_key has to run
 * after the last push, and the order of the pushes decides which value of a repeated key survives.
 */
#include "core/scanner/extra_tags/admission.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include "core/base/strings.hpp"
#include "core/canonical/names.hpp"
#include "core/scanner/tags/item_keys.hpp"

namespace larkspin::scanner::extra_tags {

namespace {

// Matched at the start of the upper-cased key. "MUSICBRAINZ" has no separator, so "MUSICBRAINZ_X"
// and "MUSICBRAINZ X" are both refused; "RATING:" needs its colon, which is why plain "RATING"
// stands in the exact list below.
constexpr std::array<std::string_view, 3> kExcludedKeyPrefixes = {"REPLAYGAIN_", "RATING:", "MUSICBRAINZ"};
// Whole keys only: "LYRICS" is refused here, but a longer key such as "LYRICS_NOTE" passes.
constexpr std::array<std::string_view, 6> kExcludedKeys = {"LYRICS",   "RATING",       "COVERART",
                                                           "CUESHEET", "SYNCEDLYRICS", "UNSYNCEDLYRICS"};

// Fields that push_generic_items and from_riff_info skip. A field removed from this list starts to
// appear as a custom tag.
constexpr std::array kInterpretedFields = {
    ItemField::AlbumTitle,          ItemField::TrackTitle,          ItemField::AlbumArtist,
    ItemField::TrackArtist,         ItemField::TrackArtists,        ItemField::DiscNumber,
    ItemField::DiscTotal,           ItemField::TrackNumber,         ItemField::TrackTotal,
    ItemField::Popularimeter,       ItemField::RecordingDate,       ItemField::Year,
    ItemField::ReleaseDate,         ItemField::FlagCompilation,     ItemField::ReplayGainAlbumGain,
    ItemField::ReplayGainAlbumPeak, ItemField::ReplayGainTrackGain, ItemField::ReplayGainTrackPeak,
    ItemField::Genre,               ItemField::InitialKey,          ItemField::Lyrics,
};

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool extra_tags_is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

}  // namespace

std::optional<std::string> clip_value(std::string_view text) {
    text = canonical::trim(text);
    if (text.empty()) return std::nullopt;
    if (text.size() <= kMaxValueBytes) return std::string(text);
    // text[end] is the first byte left out, readable because the text is longer than the limit.
    // While it is a continuation byte the cut would split a character, so the end moves back: with
    // a three-byte character at offsets 511 to 513, end goes from 512 to 511 and the whole
    // character is dropped.
    std::size_t end = kMaxValueBytes;
    while (end > 0 && extra_tags_is_continuation(text[end])) --end;
    return std::string(text.substr(0, end));
}

bool is_excluded_key(std::string_view upper_key) {
    for (auto prefix : kExcludedKeyPrefixes)
        if (upper_key.starts_with(prefix)) return true;
    return std::find(kExcludedKeys.begin(), kExcludedKeys.end(), upper_key) != kExcludedKeys.end();
}

bool is_interpreted_field(ItemField field) {
    return std::find(kInterpretedFields.begin(), kInterpretedFields.end(), field) != kInterpretedFields.end();
}

void push(std::vector<TagPair>& pairs, std::string_view key, std::string_view value) {
    // The tag reader joins the several values of one ID3v2 text frame or APE item
    // with NUL: only the first is kept, as for a key met twice.
    value = value.substr(0, value.find('\0'));
    std::string upper = base::to_upper_ascii(canonical::trim(key));
    // The length is measured after trimming, so blanks around a key do not count towards the
    // limit.
    if (upper.empty() || upper.size() > kMaxKeyBytes) return;
    auto clipped = clip_value(value);
    // A blank first value drops the pair, even when text follows its NUL.
    if (!clipped) return;
    // The exclusion lists are in upper case, so the test needs the converted key: "Lyrics" is
    // refused as "LYRICS".
    if (is_excluded_key(upper)) return;
    pairs.emplace_back(std::move(upper), std::move(*clipped));
}

void keep_first_of_each_key(std::vector<TagPair>& pairs) {
    // Keys are stored upper-cased, so the byte order ignores ASCII case; the
    // stable sort keeps each key's pairs in the order they were pushed.
    std::stable_sort(pairs.begin(), pairs.end(), [](const TagPair& a, const TagPair& b) { return a.first < b.first; });
    // std::unique removes only neighbours, hence the sort before it. Pushed as MOOD=calm, LABEL=x,
    // MOOD=dark, the pairs sort to LABEL=x, MOOD=calm, MOOD=dark, and the last one goes.
    pairs.erase(std::unique(pairs.begin(), pairs.end(), [](const TagPair& a, const TagPair& b) { return a.first == b.first; }),
                pairs.end());
}

void push_generic_items(std::vector<TagPair>& pairs, const Tag& tag) {
    for (const auto& item : tag.items) {
        // Items with an unknown field are left to the collectors, which know how each format
        // spells their keys.
        if (item.field == ItemField::Unknown || is_interpreted_field(item.field)) continue;
        const auto* text = std::get_if<ItemText>(&item.value);
        if (text == nullptr) continue;
        if (auto name = vorbis_comment_name(item.field)) push(pairs, *name, text->text);
    }
}

}  // namespace larkspin::scanner::extra_tags
