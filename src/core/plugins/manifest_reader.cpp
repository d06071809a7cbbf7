// Manifest::parse and Manifest::load over toml++, the only file that includes it.
#include <fmt/format.h>

#include <toml++/toml.h>

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

#include "core/base/utf8_valid.hpp"
#include "core/io/capped_read.hpp"
#include "core/plugins/canvas_world.hpp"
#include "core/plugins/manifest.hpp"
#include "core/plugins/metadata_world.hpp"
#include "core/plugins/world_types.hpp"

namespace larkspin::plugins {

namespace {

// The world names a manifest may give; is_known_world() searches this table. The metadata versions
// are listed one by one, so a further entry in kVersions is not accepted until it is added here.
constexpr std::string_view kWorldNames[] = {
    kUiWorld,
    canvas_world::kWorld,
    kSourceWorld,
    metadata_world::kVersions[0].world,
    metadata_world::kVersions[1].world,
    metadata_world::kVersions[2].world,
};

constexpr std::string_view kOptionTypes[] = {"bool", "enum", "text"};

constexpr std::string_view kLocalizedMismatch = "data did not match any variant of untagged enum LocalizedString";

// The reader's message for one fault: what, which key, where.
using TomlFault = std::string;
// Reading faults stay plain strings up to Manifest::parse, which wraps them as
// ManifestError::Toml; the rule checks make typed errors instead.
template <class T>
using TomlRead = tl::expected<T, TomlFault>;

std::string toml_position(const toml::node& node) {
    const auto begin = node.source().begin;
    if (begin.line == 0) return {};
    return fmt::format(" at line {}, column {}", begin.line, begin.column);
}

std::string_view toml_type_word(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::string: return "string";
        case toml::node_type::integer: return "integer";
        case toml::node_type::floating_point: return "float";
        case toml::node_type::boolean: return "boolean";
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time: return "datetime";
        case toml::node_type::array: return "array";
        case toml::node_type::table: return "table";
        case toml::node_type::none: break;
    }
    return "value";
}

TomlFault wrong_type(const toml::node& node, std::string_view expected, std::string_view path) {
    return fmt::format("invalid type: {}, expected {} for key `{}`{}", toml_type_word(node), expected, path,
                       toml_position(node));
}

// A missing key has no position of its own, so the message points at the table that lacks it.
TomlFault missing_field(std::string_view key, const toml::node& table) {
    return fmt::format("missing field `{}`{}", key, toml_position(table));
}

std::string joined(std::string_view path, std::string_view key) {
    return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

// The fields of one table, read in declaration order: a value of the wrong type
// ends the reading at once; of the required keys that are missing, the first in
// declaration order is reported once every present key has been read.
class TableReader {
public:
    // Holds the table by reference, so the document must outlive the reader. The path serves
    // messages only.
    TableReader(const toml::table& table, std::string path) : table_(table), path_(std::move(path)) {}

    const toml::node* find(std::string_view key) const { return table_.get(key); }
    std::string path_of(std::string_view key) const { return joined(path_, key); }

    // Keeps the first key noted, so the calls must come in declaration order.
    void note_missing(std::string_view key) {
        if (!missing_) missing_ = std::string(key);
    }
    // The first missing required key, when any.
    tl::expected<void, TomlFault> finish() const {
        // The one place where a noted key becomes an error. A reader that notes keys but is not
        // finished would hand on the empty values put in their place.
        if (missing_) return tl::unexpected(missing_field(*missing_, table_));
        return {};
    }

    TomlRead<std::optional<std::string>> string(std::string_view key) const {
        const toml::node* node = find(key);
        if (!node) return std::optional<std::string>{};
        if (const auto* s = node->as_string()) return std::optional<std::string>(s->get());
        return tl::unexpected(wrong_type(*node, "a string", path_of(key)));
    }

    // A required string: empty on a missing key, which is noted.
    TomlRead<std::string> required_string(std::string_view key) {
        auto read = string(key);
        if (!read) return tl::unexpected(read.error());
        if (!*read) {
            note_missing(key);
            return std::string{};
        }
        return std::move(**read);
    }

    // An absent key reads as false, so permissions and `sensitive` are off unless stated.
    TomlRead<bool> boolean(std::string_view key) const {
        const toml::node* node = find(key);
        if (!node) return false;
        if (const auto* b = node->as_boolean()) return b->get();
        return tl::unexpected(wrong_type(*node, "a boolean", path_of(key)));
    }

    // An absent key and an empty array give the same empty list; for `provides` that means every
    // capability is offered.
    TomlRead<std::vector<std::string>> strings(std::string_view key) const {
        std::vector<std::string> out;
        const toml::node* node = find(key);
        if (!node) return out;
        const auto* array = node->as_array();
        if (!array) return tl::unexpected(wrong_type(*node, "a sequence", path_of(key)));
        for (const toml::node& element : *array) {
            const auto* s = element.as_string();
            if (!s) return tl::unexpected(wrong_type(element, "a string", path_of(key)));
            out.push_back(s->get());
        }
        return out;
    }

    // Unlike strings(), keeps an absent key apart from an empty table, because merge_i18n returns
    // the text untouched just for an absent one.
    TomlRead<std::optional<LanguageTexts>> texts(std::string_view key) const {
        const toml::node* node = find(key);
        if (!node) return std::optional<LanguageTexts>{};
        const auto* table = node->as_table();
        if (!table) return tl::unexpected(wrong_type(*node, "a map", path_of(key)));
        LanguageTexts out;
        for (const auto& [tag, value] : *table) {
            const auto* s = value.as_string();
            if (!s) return tl::unexpected(wrong_type(value, "a string", path_of(key)));
            out.insert_or_assign(std::string(tag.str()), s->get());
        }
        return std::optional<LanguageTexts>(std::move(out));
    }

    // Takes a string or a table of strings. An empty table passes here as an empty map: a
    // translation table merged in later may still fill it, and the checks refuse it if not.
    TomlRead<std::optional<LocalizedString>> localized(std::string_view key) const {
        const toml::node* node = find(key);
        if (!node) return std::optional<LocalizedString>{};
        if (const auto* s = node->as_string()) return std::optional<LocalizedString>(LocalizedString(s->get()));
        if (const auto* table = node->as_table()) {
            LanguageTexts out;
            bool all_strings = true;
            for (const auto& [tag, value] : *table) {
                const auto* s = value.as_string();
                if (!s) {
                    // Falls through to the shared mismatch message, which names the whole field,
                    // not the entry that failed.
                    all_strings = false;
                    break;
                }
                out.insert_or_assign(std::string(tag.str()), s->get());
            }
            if (all_strings) return std::optional<LocalizedString>(LocalizedString(std::move(out)));
        }
        return tl::unexpected(
            fmt::format("{} for key `{}`{}", kLocalizedMismatch, path_of(key), toml_position(*node)));
    }

    const toml::table& table() const { return table_; }

private:
    const toml::table& table_;
    std::string path_;
    std::optional<std::string> missing_;
};

// Each read returns at once on a wrong type, while missing required keys wait for finish(). With
// `name` missing and `homepage = 5`, the homepage fault is the one reported.
TomlRead<PluginMetadata> read_plugin_table(const toml::table& table) {
    TableReader r(table, "plugin");
    PluginMetadata out;
    auto id = r.required_string("id");
    if (!id) return tl::unexpected(id.error());
    out.id = std::move(*id);
    auto name = r.required_string("name");
    if (!name) return tl::unexpected(name.error());
    out.name = std::move(*name);
    auto version = r.required_string("version");
    if (!version) return tl::unexpected(version.error());
    out.version = std::move(*version);
    auto author = r.required_string("author");
    if (!author) return tl::unexpected(author.error());
    out.author = std::move(*author);
    auto world = r.required_string("world");
    if (!world) return tl::unexpected(world.error());
    out.world = std::move(*world);
    auto description = r.localized("description");
    if (!description) return tl::unexpected(description.error());
    auto translations = r.texts("description_i18n");
    if (!translations) return tl::unexpected(translations.error());
    auto homepage = r.string("homepage");
    if (!homepage) return tl::unexpected(homepage.error());
    auto license = r.string("license");
    if (!license) return tl::unexpected(license.error());
    auto provides = r.strings("provides");
    if (!provides) return tl::unexpected(provides.error());
    if (auto done = r.finish(); !done) return tl::unexpected(done.error());
    // Merging here makes `description_i18n` count even without a `description`, and lets the later
    // check see the combined map.
    out.description = LocalizedString::merge_i18n(std::move(*description), *translations);
    out.homepage = std::move(*homepage);
    out.license = std::move(*license);
    out.provides = std::move(*provides);
    return out;
}

// No key is required here, so finish() is not called. Keys other than the four read are ignored.
TomlRead<PluginPermissions> read_permissions_table(const toml::table& table) {
    TableReader r(table, "permissions");
    PluginPermissions out;
    auto http = r.strings("http");
    if (!http) return tl::unexpected(http.error());
    out.http = std::move(*http);
    // Pairs each key with the address of its flag in `out`, so one body reads all three. A new
    // flag needs an entry here as well as a field.
    for (auto [key, flag] : {std::pair{"storage_read", &out.storage_read}, std::pair{"storage_state", &out.storage_state},
                             std::pair{"library_read_artists", &out.library_read_artists}}) {
        auto value = r.boolean(key);
        if (!value) return tl::unexpected(value.error());
        *flag = *value;
    }
    return out;
}

// `path` arrives with its index, such as "assets[0]", so a fault names the entry as well as the
// key.
TomlRead<AssetDecl> read_asset_table(const toml::table& table, std::string path) {
    TableReader r(table, std::move(path));
    AssetDecl out;
    auto filename = r.required_string("filename");
    if (!filename) return tl::unexpected(filename.error());
    out.filename = std::move(*filename);
    auto description = r.string("description");
    if (!description) return tl::unexpected(description.error());
    out.description = std::move(*description);
    // Kept as written; check_asset() tests its length and digits, and parse() lowers its case
    // afterwards.
    auto sha256 = r.string("sha256");
    if (!sha256) return tl::unexpected(sha256.error());
    out.sha256 = std::move(*sha256);
    if (auto done = r.finish(); !done) return tl::unexpected(done.error());
    return out;
}

TomlRead<OptionDecl> read_option_table(const toml::table& table, std::string path) {
    TableReader r(table, std::move(path));
    OptionDecl out;
    auto key = r.required_string("key");
    if (!key) return tl::unexpected(key.error());
    out.key = std::move(*key);
    auto type = r.required_string("type");
    if (!type) return tl::unexpected(type.error());
    out.type = std::move(*type);
    auto label = r.localized("label");
    if (!label) return tl::unexpected(label.error());
    // localized() cannot note a missing key itself, since descriptions use it too and may be
    // absent. A `label_i18n` table does not make up for a missing label.
    if (!*label) r.note_missing("label");
    auto label_translations = r.texts("label_i18n");
    if (!label_translations) return tl::unexpected(label_translations.error());
    // A default is a string whatever the option's type: `default = true` is a type fault, `default
    // = "true"` is read.
    auto default_value = r.string("default");
    if (!default_value) return tl::unexpected(default_value.error());
    auto choices = r.strings("choices");
    if (!choices) return tl::unexpected(choices.error());
    auto description = r.localized("description");
    if (!description) return tl::unexpected(description.error());
    auto description_translations = r.texts("description_i18n");
    if (!description_translations) return tl::unexpected(description_translations.error());
    auto sensitive = r.boolean("sensitive");
    if (!sensitive) return tl::unexpected(sensitive.error());
    // Must come before the merge: with neither label nor table merge_i18n gives none, and
    // dereferencing that would be undefined.
    if (auto done = r.finish(); !done) return tl::unexpected(done.error());
    // The label is required, so merging it can only give a text.
    out.label = *LocalizedString::merge_i18n(std::move(*label), *label_translations);
    out.default_value = std::move(*default_value);
    out.choices = std::move(*choices);
    out.description = LocalizedString::merge_i18n(std::move(*description), *description_translations);
    out.sensitive = *sensitive;
    return out;
}

// An array of tables, each read by `read_one` with its index in the path.
template <class T, class ReadOne>
TomlRead<std::vector<T>> read_table_array(const TableReader& top, std::string_view key, ReadOne read_one) {
    // Stays empty when the key is absent, so a manifest may leave out `assets` or `options`.
    std::vector<T> out;
    const toml::node* node = top.find(key);
    if (!node) return out;
    const auto* array = node->as_array();
    if (!array) return tl::unexpected(wrong_type(*node, "a sequence", key));
    for (std::size_t i = 0; i < array->size(); ++i) {
        const toml::node& element = *array->get(i);
        const auto* table = element.as_table();
        // Built before the type test, as both the fault and the reader use it: the third option is
        // "options[2]".
        const std::string path = fmt::format("{}[{}]", key, i);
        if (!table) return tl::unexpected(wrong_type(element, "a table", path));
        auto one = read_one(*table, path);
        if (!one) return tl::unexpected(one.error());
        out.push_back(std::move(*one));
    }
    return out;
}

// Reads shape and types only; the meaning of the values is left to check_manifest(). Missing
// top-level keys are noted and reported last, so a fault inside `plugin` or an asset comes before
// a missing `schema_version`.
TomlRead<Manifest> read_document(const toml::table& document) {
    TableReader top(document, "");
    Manifest out;
    if (const toml::node* node = top.find("schema_version")) {
        const auto* integer = node->as_integer();
        if (!integer) return tl::unexpected(wrong_type(*node, "u32", "schema_version"));
        const std::int64_t value = integer->get();
        // Tested before the narrowing cast, which would otherwise turn 4294967297 into 1, the
        // version this host reads.
        if (value < 0 || value > std::int64_t{0xFFFFFFFF}) {
            return tl::unexpected(fmt::format("invalid value: integer `{}`, expected u32 for key `schema_version`{}",
                                              value, toml_position(*node)));
        }
        out.schema_version = static_cast<std::uint32_t>(value);
    } else {
        top.note_missing("schema_version");
    }
    if (const toml::node* node = top.find("plugin")) {
        const auto* table = node->as_table();
        if (!table) return tl::unexpected(wrong_type(*node, "struct PluginMetadata", "plugin"));
        auto plugin = read_plugin_table(*table);
        if (!plugin) return tl::unexpected(plugin.error());
        out.plugin = std::move(*plugin);
    } else {
        top.note_missing("plugin");
    }
    // Without this table the defaults stand: no address patterns and every flag false.
    if (const toml::node* node = top.find("permissions")) {
        const auto* table = node->as_table();
        if (!table) return tl::unexpected(wrong_type(*node, "struct Permissions", "permissions"));
        auto permissions = read_permissions_table(*table);
        if (!permissions) return tl::unexpected(permissions.error());
        out.permissions = std::move(*permissions);
    }
    auto assets = read_table_array<AssetDecl>(top, "assets", read_asset_table);
    if (!assets) return tl::unexpected(assets.error());
    out.assets = std::move(*assets);
    auto options = read_table_array<OptionDecl>(top, "options", read_option_table);
    if (!options) return tl::unexpected(options.error());
    out.options = std::move(*options);
    if (auto done = top.finish(); !done) return tl::unexpected(done.error());
    return out;
}

// The next code point of valid UTF-8 text (toml++ hands out only valid text).
char32_t next_code_point(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte alone gives the length, so `at` must stand on the start of a character.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Strips the length bits from the lead byte. For 0xC3 0xA9 it leaves 3, and (3 << 6) | 0x29
    // gives U+00E9, with `at` moved on by 2.
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (int i = 1; i < length && at + i < text.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    at += static_cast<std::size_t>(length);
    return c;
}

// ASCII lower case, digits and hyphen; an underscore is refused here but allowed in option keys.
bool is_id_char(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
// Works on bytes: each byte of a multi-byte character falls outside these ranges, so non-ASCII
// keys are refused.
bool is_option_key_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// True for a per-language text with no entries. An absent text or an empty plain string does not
// count.
bool is_empty_map(const std::optional<LocalizedString>& text) {
    return text && text->texts() && text->texts()->empty();
}

// Whether some component between separators is exactly "..". Both slashes count on every platform.
// "a/../b" and "a\.." are caught, "a..b" is not.
bool climbs_out(std::string_view filename) {
    std::size_t start = 0;
    while (true) {
        const std::size_t end = filename.find_first_of("/\\", start);
        if (filename.substr(start, end == std::string_view::npos ? end : end - start) == "..") return true;
        if (end == std::string_view::npos) return false;
        // After a trailing separator `start` equals the size, where substr still gives an empty
        // piece, and the next round ends the loop.
        start = end + 1;
    }
}

tl::expected<void, ManifestError> check_asset(const AssetDecl& asset) {
    if (asset.filename.empty()) return tl::unexpected(ManifestError{ManifestError::EmptyAssetFilename{}});
    if (climbs_out(asset.filename)) return tl::unexpected(ManifestError{ManifestError::AssetEscape{asset.filename}});
    // A digest is optional; one that is given must be exactly 64 hex digits of either case.
    if (asset.sha256 && (asset.sha256->size() != 64 || !std::all_of(asset.sha256->begin(), asset.sha256->end(), is_hex_digit))) {
        return tl::unexpected(ManifestError{ManifestError::InvalidAssetHash{*asset.sha256}});
    }
    return {};
}

// The key is checked first because the later faults name the option by it, as in
// "options.theme.label".
tl::expected<void, ManifestError> check_option(const OptionDecl& option) {
    if (option.key.empty()) return tl::unexpected(ManifestError{ManifestError::EmptyOptionKey{}});
    if (!std::all_of(option.key.begin(), option.key.end(), is_option_key_char)) {
        return tl::unexpected(ManifestError{ManifestError::InvalidOptionKey{option.key}});
    }
    if (std::find(std::begin(kOptionTypes), std::end(kOptionTypes), option.type) == std::end(kOptionTypes)) {
        return tl::unexpected(ManifestError{ManifestError::UnknownOptionType{option.key, option.type}});
    }
    if (option.type == "enum" && option.choices.empty()) {
        return tl::unexpected(ManifestError{ManifestError::EnumOptionWithoutChoices{option.key}});
    }
    if (is_empty_map(option.label)) {
        return tl::unexpected(ManifestError{ManifestError::EmptyLocalizedMap{"options." + option.key + ".label"}});
    }
    if (is_empty_map(option.description)) {
        return tl::unexpected(
            ManifestError{ManifestError::EmptyLocalizedMap{"options." + option.key + ".description"}});
    }
    return {};
}

// Stops at the first broken rule, so the order decides what the user sees. The version comes
// first: a manifest of another format is reported as such, not for some id or world rule. The
// texts are already merged, so a map counts as empty only when its translation table added
// nothing.
tl::expected<void, ManifestError> check_manifest(const Manifest& m) {
    if (m.schema_version != kManifestSchemaVersion) {
        return tl::unexpected(
            ManifestError{ManifestError::SchemaVersionMismatch{m.schema_version, kManifestSchemaVersion}});
    }
    const std::string_view id = m.plugin.id;
    if (id.empty()) return tl::unexpected(ManifestError{ManifestError::EmptyId{}});
    // No step in the loop header: next_code_point() moves `at` by at least 1. Decoding whole
    // characters lets the error show "é" instead of a lone byte.
    for (std::size_t at = 0; at < id.size();) {
        const char32_t c = next_code_point(id, at);
        if (!is_id_char(c)) return tl::unexpected(ManifestError{ManifestError::InvalidIdChar{c}});
    }
    if (!manifest::is_known_world(m.plugin.world)) {
        return tl::unexpected(ManifestError{ManifestError::UnknownWorld{m.plugin.world}});
    }
    if (is_empty_map(m.plugin.description)) {
        return tl::unexpected(ManifestError{ManifestError::EmptyLocalizedMap{"plugin.description"}});
    }
    for (const AssetDecl& asset : m.assets) {
        if (auto ok = check_asset(asset); !ok) return ok;
    }
    for (const OptionDecl& option : m.options) {
        if (auto ok = check_option(option); !ok) return ok;
    }
    return {};
}

}  // namespace

bool manifest::is_known_world(std::string_view world) {
    return std::find(std::begin(kWorldNames), std::end(kWorldNames), world) != std::end(kWorldNames);
}

bool Manifest::offers_capability(std::string_view capability) const {
    return plugin.provides.empty() ||
           std::find(plugin.provides.begin(), plugin.provides.end(), capability) != plugin.provides.end();
}

tl::expected<Manifest, ManifestError> Manifest::load(const std::filesystem::path& path) {
    auto bytes = io::read_at_most(path, std::numeric_limits<std::uint64_t>::max());
    if (!bytes) return tl::unexpected(ManifestError{ManifestError::Io{IoError::from(bytes.error().code)}});
    // Only views the bytes, which must stay alive until parse() returns; the Manifest holds its
    // own strings.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Checked before parsing so that bad encoding is reported as an Io error and not as a TOML
    // fault. A direct call to parse() skips this test and leaves the matter to toml++.
    if (!base::is_valid_utf8(text)) {
        return tl::unexpected(
            ManifestError{ManifestError::Io{IoError{"stream did not contain valid UTF-8",
                                                      std::make_error_code(std::errc::illegal_byte_sequence)}}});
    }
    return parse(text);
}

// Four steps in fixed order: toml++ parses the syntax, read_document() checks shape and types,
// check_manifest() checks the values, and then digests are lowered. Each step relies on the one
// before it.
tl::expected<Manifest, ManifestError> Manifest::parse(std::string_view text) {
    toml::table document;
    // toml++ reports syntax faults by throwing; they are turned into a Toml error here so that no
    // parse_error leaves this function.
    try {
        document = toml::parse(text);
    } catch (const toml::parse_error& e) {
        return tl::unexpected(ManifestError{ManifestError::Toml{
            fmt::format("{}{}", e.description(), e.source().begin.line == 0
                                                     ? std::string()
                                                     : fmt::format(" at line {}, column {}", e.source().begin.line,
                                                                   e.source().begin.column))}});
    }
    auto read = read_document(document);
    if (!read) return tl::unexpected(ManifestError{ManifestError::Toml{std::move(read.error())}});
    if (auto checked = check_manifest(*read); !checked) return tl::unexpected(checked.error());
    for (AssetDecl& asset : read->assets) {
        // The check above has limited the text to hex digits, so just A to F need changing: 'A' is
        // 65 and 'a' is 97, hence 32.
        if (asset.sha256) std::transform(asset.sha256->begin(), asset.sha256->end(), asset.sha256->begin(),
                                         [](char c) { return (c >= 'A' && c <= 'F') ? static_cast<char>(c + 32) : c; });
    }
    return std::move(*read);
}

}  // namespace larkspin::plugins
