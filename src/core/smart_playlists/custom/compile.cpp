/*
 * Turns a rule tree into SQL text by recursive descent: groups join their children's conditions,
 * leaves become single tests on the track row t. Each "?" is matched by a value appended to the
 * shared parameter list in the same left-to-right order, so text and list must always change
 * together. User-supplied values go into the list and not into the text.
 */
#include "core/smart_playlists/custom/compile.hpp"

#include <algorithm>
#include <limits>

#include "core/base/strings.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::smart_playlists::custom {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// The escape character named here must stay the one like_pattern puts before wildcards.
std::string like_test(std::string_view column) {
    std::string sql(column);
    sql += " LIKE ? ESCAPE '!'";
    return sql;
}

// now − days, with negative days as none and both the window and the cutoff
// saturating instead of overflowing.
std::int64_t cutoff_ms(std::int64_t days, std::int64_t now_ms) {
    // For example, 7 days is a window of 604,800,000 ms, so a now of 1,700,000,000,000 gives
    // 1,699,395,200,000. A negative count becomes 0 and the cutoff is now itself.
    const std::int64_t clamped_days = std::max<std::int64_t>(days, 0);
    std::int64_t window = 0;
    if (__builtin_mul_overflow(clamped_days, kDayMs, &window))
        window = kI64Max;
    std::int64_t cutoff = 0;
    if (__builtin_sub_overflow(now_ms, window, &cutoff))
        cutoff = kI64Min;
    return cutoff;
}

std::string backslashes_as_slashes(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

constexpr std::string_view kPlayCount = "(SELECT COUNT(*) FROM play_event pe WHERE pe.track_id = t.id)";

// Appends a leaf's parameters and returns its condition. Tests on nullable columns carry IS NOT
// NULL so that a missing value gives 0 and not NULL: under a Not node, 0 turns into 1 and the
// track matches, while NOT NULL stays NULL and would drop it.
std::string compile_predicate(const Predicate& p, std::vector<SqlParam>& params, std::int64_t now_ms) {
    switch (p.kind) {
    case PredicateKind::TitleContains:
        params.emplace_back(like_pattern(p.text));
        return like_test("t.title");
    case PredicateKind::ArtistContains:
        params.emplace_back(like_pattern(p.text));
        // EXISTS makes one matching artist enough and yields a track once, however many of its
        // artists match; a plain join would repeat it.
        return "EXISTS (SELECT 1 FROM track_artist ta JOIN artist ar ON ar.id = ta.artist_id WHERE ta.track_id = t.id AND " +
               like_test("ar.name") + ")";
    case PredicateKind::AlbumContains:
        params.emplace_back(like_pattern(p.text));
        return "EXISTS (SELECT 1 FROM album WHERE album.id = t.album_id AND " + like_test("album.title") + ")";
    case PredicateKind::GenreIs:
        params.emplace_back(p.integer);
        return "EXISTS (SELECT 1 FROM track_genre tg WHERE tg.track_id = t.id AND tg.genre_id = ?)";
    case PredicateKind::YearMin:
        params.emplace_back(p.integer);
        return "(t.year IS NOT NULL AND t.year >= ?)";
    case PredicateKind::YearMax:
        params.emplace_back(p.integer);
        return "(t.year IS NOT NULL AND t.year <= ?)";
    case PredicateKind::BpmMin:
        params.emplace_back(p.real);
        return "EXISTS (SELECT 1 FROM track_analysis ana WHERE ana.track_id = t.id AND ana.bpm IS NOT NULL AND ana.bpm >= ?)";
    case PredicateKind::BpmMax:
        params.emplace_back(p.real);
        return "EXISTS (SELECT 1 FROM track_analysis ana WHERE ana.track_id = t.id AND ana.bpm IS NOT NULL AND ana.bpm <= ?)";
    case PredicateKind::DurationMinMs:
        params.emplace_back(p.integer);
        return "t.duration_ms >= ?";
    case PredicateKind::DurationMaxMs:
        params.emplace_back(p.integer);
        return "t.duration_ms <= ?";
    case PredicateKind::Format: {
        FormatClause clause = format_clause(p.text);
        if (clause.param)
            params.emplace_back(std::move(*clause.param));
        return "(" + clause.sql + ")";
    }
    case PredicateKind::HiRes:
        // Either property is enough: 44,100 Hz at 24 bits matches, and so does 96,000 Hz at 16.
        return "((t.sample_rate IS NOT NULL AND t.sample_rate >= 88200) OR (t.bit_depth IS NOT NULL AND t.bit_depth >= 24))";
    case PredicateKind::FakeLossless:
        // Applies to lossless codecs, with AAC that has a bit depth counted among them as in the
        // ALAC clause of format_clause. The limit is the lower of 21,000 Hz and half the sample
        // rate less 1,000: 44,100 gives 21,050, so 21,000 applies, while 32,000 gives 15,000.
        // Dividing by 2.0 keeps the division real.
        return "EXISTS (SELECT 1 FROM track_analysis ta WHERE ta.track_id = t.id AND ((t.codec IS NOT NULL AND "
               "(t.codec IN ('FLAC', 'WAV', 'AIFF', 'PCM', 'APE', 'WavPack') OR (t.codec = 'AAC' AND t.bit_depth IS NOT "
               "NULL))) AND ta.cutoff_hz IS NOT NULL AND t.sample_rate IS NOT NULL AND ta.cutoff_hz <= MIN(21000, "
               "t.sample_rate / 2.0 - 1000)))";
    case PredicateKind::Liked: return "EXISTS (SELECT 1 FROM liked_track lt WHERE lt.track_id = t.id)";
    case PredicateKind::RatingMin:
        // A minimum of 0 becomes 1 and 300 becomes 255.
        params.emplace_back(std::clamp<std::int64_t>(p.integer, 1, 255));
        return "(t.rating IS NOT NULL AND t.rating >= ?)";
    case PredicateKind::PlayCountMin:
        params.emplace_back(p.integer);
        return std::string(kPlayCount) + " >= ?";
    case PredicateKind::PlayCountMax:
        params.emplace_back(p.integer);
        return std::string(kPlayCount) + " <= ?";
    case PredicateKind::PlayedInLastDays:
        params.emplace_back(cutoff_ms(p.integer, now_ms));
        return "EXISTS (SELECT 1 FROM play_event pe WHERE pe.track_id = t.id AND pe.played_at >= ?)";
    case PredicateKind::AddedInLastDays:
        params.emplace_back(cutoff_ms(p.integer, now_ms));
        return "t.added_at >= ?";
    case PredicateKind::SampleRateMin:
        params.emplace_back(p.integer);
        return "(t.sample_rate IS NOT NULL AND t.sample_rate >= ?)";
    case PredicateKind::BitDepthMin:
        params.emplace_back(p.integer);
        return "(t.bit_depth IS NOT NULL AND t.bit_depth >= ?)";
    case PredicateKind::DiscNumberIs:
        params.emplace_back(p.integer);
        return "(t.disc_number IS NOT NULL AND t.disc_number = ?)";
    case PredicateKind::PathContains:
        // Both sides are brought to forward slashes, so "Music\Live" finds a path stored with
        // either separator. SQL has no backslash escapes, so the C++ '\\' reaches the database as
        // one backslash.
        params.emplace_back(like_pattern(backslashes_as_slashes(p.text)));
        return like_test("REPLACE(t.file_path, '\\', '/')");
    case PredicateKind::TagPresent:
        params.emplace_back(std::string(text::trim_white_space(p.key)));
        return "EXISTS (SELECT 1 FROM track_tag tt WHERE tt.track_id = t.id AND tt.key = ?)";
    case PredicateKind::TagContains:
        // The key goes in before the pattern because tt.key = ? stands before the LIKE mark;
        // swapping them would bind each to the other's test.
        params.emplace_back(std::string(text::trim_white_space(p.key)));
        params.emplace_back(like_pattern(p.text));
        return "EXISTS (SELECT 1 FROM track_tag tt WHERE tt.track_id = t.id AND tt.key = ? AND " + like_test("tt.value") +
               ")";
    }
    // A kind outside the switch matches no track, and the statement stays valid SQL.
    return "0";
}

// The outer parentheses keep nested groups apart: All of A and Any of B, C gives "(A AND (B OR
// C))". Without them AND would bind tighter than OR. An empty group returns the given constant:
// true for All, false for Any.
std::string compile_group(const std::vector<RuleNode>& children, std::string_view joiner, std::string_view empty,
                          std::vector<SqlParam>& params, std::int64_t now_ms) {
    if (children.empty())
        return std::string(empty);
    std::string sql = "(";
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (i > 0)
            sql += joiner;
        sql += compile_where(children[i], params, now_ms);
    }
    sql += ')';
    return sql;
}

}  // namespace

std::string compile_where(const RuleNode& node, std::vector<SqlParam>& params, std::int64_t now_ms) {
    switch (node.type) {
    case NodeType::All: return compile_group(node.children, " AND ", "1=1", params, now_ms);
    case NodeType::Any: return compile_group(node.children, " OR ", "0=1", params, now_ms);
    // Needs at least one child; the first is the one negated. The parentheses make NOT cover the
    // whole condition.
    case NodeType::Not: return "NOT (" + compile_where(node.children.front(), params, now_ms) + ")";
    case NodeType::Leaf: return compile_predicate(node.predicate, params, now_ms);
    }
    return "0";
}

// For example, " 100% " becomes "%100!%%". Blank text gives "%%", which matches any value that is
// not NULL.
std::string like_pattern(std::string_view text) {
    const std::string_view trimmed = text::trim_white_space(text);
    std::string pattern = "%";
    for (char c : trimmed) {
        if (c == '!' || c == '%' || c == '_')
            pattern += '!';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

// Maps a format name, in any ASCII case, to a codec test. Some names need more than the codec: AAC
// with a bit depth counts as ALAC and without one as AAC, and PCM is told apart as AIFF or WAV by
// the file extension. COALESCE keeps a missing codec at false instead of NULL.
FormatClause format_clause(std::string_view name) {
    const std::string upper = base::to_upper_ascii(name);
    if (upper.empty())
        return {"0", std::nullopt};
    if (upper == "ALAC")
        return {"(UPPER(COALESCE(t.codec, '')) = 'ALAC' OR (UPPER(COALESCE(t.codec, '')) = 'AAC' AND t.bit_depth IS NOT NULL))",
                std::nullopt};
    if (upper == "AIFF")
        return {"(UPPER(COALESCE(t.codec, '')) = 'AIFF' OR (UPPER(COALESCE(t.codec, '')) = 'PCM' AND (LOWER(t.file_path) "
                "LIKE '%.aif' OR LOWER(t.file_path) LIKE '%.aiff')))",
                std::nullopt};
    if (upper == "WAV")
        return {"(UPPER(COALESCE(t.codec, '')) = 'WAV' OR (UPPER(COALESCE(t.codec, '')) = 'PCM' AND LOWER(t.file_path) "
                "LIKE '%.wav'))",
                std::nullopt};
    // DSF and DFF go by extension, whatever codec is recorded, as long as there is one.
    if (upper == "DSF")
        return {"(t.codec IS NOT NULL AND LOWER(t.file_path) LIKE '%.dsf')", std::nullopt};
    if (upper == "DFF")
        return {"(t.codec IS NOT NULL AND LOWER(t.file_path) LIKE '%.dff')", std::nullopt};
    if (upper == "AAC")
        return {"(UPPER(COALESCE(t.codec, '')) = 'AAC' AND t.bit_depth IS NULL)", std::nullopt};
    if (upper == "OGG")
        return {"UPPER(COALESCE(t.codec, '')) = 'VORBIS'", std::nullopt};
    // Other names are compared as bound text, so "flac" is tested as "FLAC"; this is the one
    // clause with a parameter.
    return {"(t.codec IS NOT NULL AND UPPER(t.codec) = ?)", upper};
}

}  // namespace larkspin::smart_playlists::custom
