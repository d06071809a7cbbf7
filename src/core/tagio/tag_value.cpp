/*
 * Turns raw tag text into one canonical form per field and works out what an edit would change.
 * Both sides of a comparison pass through normalize, so differences in spelling alone, such as
 * "07" against "7", are no change. An edit is first completed by carry_over_mb_ids, then
 * planned_changes compares it field by field, and recheck_changes accepts that plan just when its
 * old values match the recorded ones. The validity check is separate: planning does not run it, so
 * a caller that wants bad values refused calls first_invalid_value itself. Nothing here keeps
 * state between calls.
 */
#include "core/tagio/tag_value.hpp"

#include <array>
#include <charconv>

#include "core/base/strings.hpp"
#include "core/canonical/names.hpp"

namespace larkspin::tagio {

namespace {

// The keys stand once, in the field's wire description, in field order.
constexpr auto kFieldNames = describe(wire::Tag<TagField>{}).entries;
// The assert catches a field added without a key, but not a wrong order. tag_field_key indexes
// this table by the enum's number, so the entries must stand in numeric order.
static_assert(kFieldNames.size() == kTagFieldCount);

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Appends the pieces of `v` cut at every NUL, empty pieces included.
void append_nul_separated(std::string_view v, std::vector<std::string_view>& pieces) {
    // The pieces are views into `v`, so its owner must outlive them. "a", NUL, NUL, "b" gives "a",
    // "" and "b"; an empty text gives one empty piece.
    std::size_t from = 0;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] == '\0') {
            pieces.push_back(v.substr(from, i - from));
            from = i + 1;
        }
    pieces.push_back(v.substr(from));
}

}  // namespace

std::string_view tag_field_key(TagField field) { return kFieldNames[static_cast<std::size_t>(field)].name; }

std::optional<TagField> tag_field_from_key(std::string_view key) {
    for (const auto& entry : kFieldNames)
        if (entry.name == key) return entry.value;
    return std::nullopt;
}

// Five groups of 8, 4, 4, 4 and 12 hexadecimal digits joined by '-'.
bool is_hyphenated_uuid(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < 36; ++i) {
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? s[i] != '-' : !is_hex(s[i])) return false;
    }
    return true;
}

// No text and an empty text differ here: the first gives an empty list, the second a list holding
// one empty piece.
std::vector<std::string_view> nul_separated_values(std::optional<std::string_view> text) {
    std::vector<std::string_view> pieces;
    if (text) append_nul_separated(*text, pieces);
    return pieces;
}

// Several matching items are joined into one list in item order. The views point into the values
// of `items`, which must stay alive and unmodified while the result is used.
std::vector<std::string_view> artists_tag_values(const std::vector<media::Tag>& items) {
    std::vector<std::string_view> pieces;
    for (const auto& item : items)
        if (base::equals_lower_ascii(item.key, "artists")) append_nul_separated(item.value, pieces);
    return pieces;
}

// Works in two passes: cut the text into runs of hex digits and hyphens, then judge each run. Any
// other character separates, so "; ", "/" and NUL all work between identifiers.
std::vector<std::string> mb_ids_from_text(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_hex(text[i]) && text[i] != '-') {
            ++i;
            continue;
        }
        std::size_t from = i;
        while (i < text.size() && (is_hex(text[i]) || text[i] == '-')) ++i;
        tokens.push_back(text.substr(from, i - from));
    }
    std::vector<std::string> ids;
    for (auto t : tokens) {
        // Short runs are ignored because ordinary words contain hex letters: "MBID" yields "B" and
        // "D". A run of 32 characters or more, or of 8 or more with a hyphen, was probably meant
        // as an identifier.
        bool looks_like_id = t.size() >= 32 || (t.size() >= 8 && t.find('-') != std::string_view::npos);
        // One malformed identifier discards the whole list, since dropping it alone would shift
        // the later ones against the artists they are paired with by position.
        if (looks_like_id && !is_hyphenated_uuid(t)) return {};
        if (is_hyphenated_uuid(t)) ids.push_back(base::to_lower_ascii(t));
    }
    return ids;
}

}  // namespace larkspin::tagio

namespace larkspin::tag_value {

namespace {

// Both tests rely on the numeric order of TagField. A field appended after the last one would
// count as an identifier field here until the second test gets an upper bound.
bool is_number_field(TagField f) { return f >= TagField::Year && f <= TagField::DiscTotal; }
bool is_id_field(TagField f) { return f >= TagField::MbReleaseId; }

// The value of an optional '+' and decimal digits, when it fits in 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view s) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    // The digit test refuses a second sign, inner blanks and trailing text, so "2024-05-01" is no
    // number. A value too big for 64 bits fails in from_chars below and also gives none.
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += "; ";
        out += parts[i];
    }
    return out;
}

std::string value_of(const FieldMap& map, TagField f) {
    auto it = map.find(f);
    return it == map.end() ? std::string() : it->second;
}

}  // namespace

// The result is a fixed text for each meaning, so that plain string comparison can detect a
// change. Text that does not fit its field is returned trimmed instead of being dropped, which
// leaves it for check to refuse.
std::string normalize(TagField field, std::string_view text) {
    std::string_view value = canonical::trim(text);
    switch (field) {
        case TagField::Artist: return join(canonical::split_values(value));
        case TagField::Genre: return join(canonical::unique_names(value));
        case TagField::Year:
        case TagField::TrackNumber:
        case TagField::TrackTotal:
        case TagField::DiscNumber:
        case TagField::DiscTotal: {
            if (value.empty() || value == "+" || value == "-") return std::string(value);
            auto n = parse_number(value);
            if (!n) return std::string(value);
            // Zero means "not set" and becomes the empty text, which removes the field; "+007"
            // becomes "7".
            return *n == 0 ? std::string() : std::to_string(*n);
        }
        case TagField::MbReleaseId:
        case TagField::MbReleaseGroupId:
        case TagField::MbRecordingId:
        case TagField::MbReleaseTrackId: return base::to_lower_ascii(value);
        case TagField::MbArtistId:
        case TagField::MbAlbumArtistId: {
            std::vector<std::string> ids;
            std::size_t from = 0;
            // The loop runs one step past the end so that the last piece is closed without a ';'
            // after it. Empty pieces vanish: "A;; B" becomes "a; b".
            for (std::size_t i = 0; i <= value.size(); ++i) {
                if (i < value.size() && value[i] != ';') continue;
                auto piece = canonical::trim(value.substr(from, i - from));
                if (!piece.empty()) ids.push_back(base::to_lower_ascii(piece));
                from = i + 1;
            }
            return join(ids);
        }
        default: return std::string(value);
    }
}

// An empty canonical form passes, since it stands for removing the field; a track number of "0" is
// therefore accepted. The returned code views a constant, so it outlives the local strings.
std::optional<std::string_view> check(TagField field, std::string_view text) {
    std::string value = normalize(field, text);
    if (value.empty()) return std::nullopt;
    if (is_id_field(field)) {
        std::string_view rest = value;
        for (;;) {
            // Splitting at exactly "; " is enough because normalize has already rewritten the
            // artist identifier lists with that separator.
            auto at = rest.find("; ");
            if (!tagio::is_hyphenated_uuid(rest.substr(0, at))) return kNotAnIdentifier;
            if (at == std::string_view::npos) break;
            rest.remove_prefix(at + 2);
        }
        return std::nullopt;
    }
    if (is_number_field(field)) {
        auto n = parse_number(value);
        if (!n) return kNotANumber;
        // Years go up to 9999, the other numbers up to 65535: a track number of 65536 is out of
        // range.
        std::uint64_t max = field == TagField::Year ? 9'999 : 65'535;
        if (*n > max) return kOutOfRange;
    }
    return std::nullopt;
}

FieldMap carry_over_mb_ids(const FieldMap& current, const FieldMap& edit, std::string_view names) {
    FieldMap result = edit;
    // Identifiers given in the edit itself win; they are derived just when the edit changes the
    // credit and leaves them out. Without a carried result the field stays absent, so the file
    // keeps its value.
    if (edit.contains(TagField::Artist) && !edit.contains(TagField::MbArtistId)) {
        auto old_ids = tagio::mb_ids_from_text(value_of(current, TagField::MbArtistId));
        auto carried = canonical::carry_artist_ids(value_of(current, TagField::Artist), old_ids,
                                                   value_of(edit, TagField::Artist));
        if (carried) result[TagField::MbArtistId] = join(*carried);
    }
    // The album artist's identifiers are cleared, not carried over, once the
    // credit names someone else or several names: an identifier belongs to the
    // one artist it was read for, and unlike the track's credit there is no
    // name-by-name pairing to move it onto a name that stayed. Kept, it would
    // file the album under the old artist at the next scan or lookup.
    if (edit.contains(TagField::AlbumArtist) && !edit.contains(TagField::MbAlbumArtistId)) {
        auto n = tagio::mb_ids_from_text(value_of(current, TagField::MbAlbumArtistId)).size();
        auto k = canonical::split_values(names).size();
        bool changed = canonical::canonicalize(value_of(edit, TagField::AlbumArtist)) !=
                           canonical::canonicalize(value_of(current, TagField::AlbumArtist)) ||
                       k > 1;
        // The empty text is an explicit removal, whereas leaving the field out would keep the old
        // identifiers. It is added when there are identifiers to clear.
        if (changed && n > 0) result[TagField::MbAlbumArtistId] = "";
    }
    return result;
}

std::vector<TagFieldChange> planned_changes(const FieldMap& current, const FieldMap& edit, std::string_view names) {
    std::vector<TagFieldChange> changes;
    // Walks the completed edit, not the caller's, so a change to the artist may also list an
    // identifier field the user never touched.
    for (const auto& [field, value] : carry_over_mb_ids(current, edit, names))
        if (auto change = tag_diff::changed_field(current, field, value)) changes.push_back(std::move(*change));
    return changes;
}

std::optional<std::vector<TagFieldChange>> recheck_changes(const FieldMap& current, const FieldMap& edit,
                                                         const FieldMap& recorded, std::string_view names) {
    auto changes = planned_changes(current, edit, names);
    // Collects the old values of the changed fields alone. `recorded` must hold the same set of
    // fields, including derived identifier fields, with normalised texts; an extra, missing or
    // different entry makes the maps unequal.
    FieldMap befores;
    for (const auto& change : changes) befores[change.field] = change.before;
    if (befores != recorded) return std::nullopt;
    return changes;
}

}  // namespace larkspin::tag_value

namespace larkspin::tag_diff {

std::optional<tagio::TagFieldChange> changed_field(const tagio::FieldMap& current, tagio::TagField field,
                                                std::string_view proposed) {
    std::string before = tag_value::normalize(field, tag_value::value_of(current, field));
    std::string after = tag_value::normalize(field, proposed);
    if (before == after) return std::nullopt;
    return tagio::TagFieldChange{std::move(before), std::move(after), field};
}

}  // namespace larkspin::tag_diff

namespace larkspin::tagio {

std::optional<InvalidField> first_invalid_value(const FieldMap& values) {
    // The map iterates in enum order, so with a bad year and a bad track number the year is
    // reported.
    for (const auto& [field, text] : values)
        if (auto refused = tag_value::check(field, text)) return InvalidField{field, std::string(*refused)};
    return std::nullopt;
}

}  // namespace larkspin::tagio
