#include "platform/assets/asset_builder.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <brotli/encode.h>

#include "core/base/strings.hpp"
#include "core/hash/sha256.hpp"
#include "core/text/base64.hpp"

namespace larkspin::assets {
namespace {

std::size_t ifind(std::string_view text, std::string_view needle, std::size_t from) {
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i)
        if (base::starts_with_lower_ascii(text.substr(i), needle)) return i;
    return std::string_view::npos;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Is there an element named `name` starting at `pos` ("<name" then a delimiter)?
bool tag_at(std::string_view html, std::size_t pos, std::string_view name) {
    if (!base::starts_with_lower_ascii(html.substr(pos + 1), name)) return false;
    const auto after = pos + 1 + name.size();
    return after < html.size() && (is_space(html[after]) || html[after] == '>' || html[after] == '/');
}

struct StartTag {
    std::size_t end = 0;  // one past '>'
    std::vector<std::string> attributes;  // names, lower case
};

// Scans a start tag from `pos` (after the element name) to its '>', honouring quotes.
StartTag scan_start_tag(std::string_view html, std::size_t pos) {
    StartTag tag;
    std::size_t i = pos;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '>') {
            tag.end = i + 1;
            return tag;
        }
        if (is_space(c) || c == '/') {
            ++i;
            continue;
        }
        std::string name;
        while (i < html.size() && !is_space(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/')
            name += base::to_lower_ascii(html[i++]);
        tag.attributes.push_back(name);
        while (i < html.size() && is_space(html[i])) ++i;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && is_space(html[i])) ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                const char quote = html[i++];
                while (i < html.size() && html[i] != quote) ++i;
                ++i;
            } else {
                while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
            }
        }
    }
    tag.end = html.size();
    return tag;
}

bool has_attribute(const StartTag& tag, std::string_view name) {
    return std::find(tag.attributes.begin(), tag.attributes.end(), name) != tag.attributes.end();
}

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

void append_literal(std::string& out, std::string_view bytes) {
    // Octal escapes are always three digits, so a following digit is never swallowed.
    std::size_t column = 0;
    out += '"';
    for (unsigned char c : bytes) {
        if (column >= 96) {
            out += "\"\n    \"";
            column = 0;
        }
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
            column += 1;
        } else {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
            column += 4;
        }
    }
    out += '"';
}

}  // namespace

std::string hash_source(std::string_view bytes) {
    return "'sha256-" + text::base64_encode(sha256::hash(bytes)) + "'";
}

std::string brotli_encode(std::string_view bytes) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data()))) {
        return {};
    }
    out.resize(size);
    return out;
}

std::string rewrite_page(std::string_view html, std::vector<std::string>& inline_scripts) {
    std::string out;
    out.reserve(html.size() + 64);
    std::size_t i = 0;
    while (i < html.size()) {
        const auto lt = html.find('<', i);
        if (lt == std::string_view::npos) {
            out.append(html.substr(i));
            break;
        }
        out.append(html.substr(i, lt - i));
        if (html.substr(lt).starts_with("<!--")) {
            const auto close = html.find("-->", lt + 4);
            const auto end = close == std::string_view::npos ? html.size() : close + 3;
            out.append(html.substr(lt, end - lt));
            i = end;
        } else if (tag_at(html, lt, "style") || tag_at(html, lt, "script")) {
            const bool style = tag_at(html, lt, "style");
            const std::string_view name = style ? "style" : "script";
            const auto name_end = lt + 1 + name.size();
            const auto tag = scan_start_tag(html, name_end);
            out.append(html.substr(lt, name_end - lt));
            if (style && !has_attribute(tag, "nonce")) {
                out += " nonce=\"";
                out += kStyleNoncePlaceholder;
                out += '"';
            }
            out.append(html.substr(name_end, tag.end - name_end));
            const auto close = ifind(html, style ? "</style" : "</script", tag.end);
            const auto body_end = close == std::string_view::npos ? html.size() : close;
            const auto body = html.substr(tag.end, body_end - tag.end);
            if (!style && !has_attribute(tag, "src")) inline_scripts.emplace_back(body);
            out.append(body);
            i = body_end;
        } else {
            out += '<';
            i = lt + 1;
        }
    }
    return out;
}

tl::expected<BuiltAssets, std::string> build_assets(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return tl::unexpected("not a folder: " + folder.string());
    BuiltAssets built;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const auto relative = fs::relative(it->path(), folder, ec);
        if (ec) return tl::unexpected("cannot name " + it->path().string() + ": " + ec.message());
        std::string key;
        for (const auto& part : relative) key += "/" + part.string();

        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream buffer;
        buffer << in.rdbuf();
        if (!in && !in.eof()) return tl::unexpected("cannot read " + it->path().string());
        std::string content = buffer.str();

        if (ends_with(key, ".html")) {
            std::vector<std::string> scripts;
            content = rewrite_page(content, scripts);
            std::vector<BuiltHash> hashes;
            for (const auto& s : scripts) hashes.push_back({HashKind::Script, hash_source(s)});
            built.pages.emplace_back(key, std::move(hashes));
        } else if (ends_with(key, ".js")) {
            built.global.push_back({HashKind::Script, hash_source(content)});
        }
        auto data = brotli_encode(content);
        if (data.empty() && !content.empty()) return tl::unexpected("cannot compress " + key);
        built.entries.push_back({key, std::move(data), content.size()});
    }
    if (ec) return tl::unexpected("cannot list " + folder.string() + ": " + ec.message());
    std::sort(built.entries.begin(), built.entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    std::sort(built.global.begin(), built.global.end(), [](const auto& a, const auto& b) { return a.source < b.source; });
    std::sort(built.pages.begin(), built.pages.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return built;
}

std::string write_table_source(const BuiltAssets& assets) {
    auto kind = [](HashKind k) { return k == HashKind::Script ? "HashKind::Script" : "HashKind::Style"; };
    std::string out;
    out += "// Generated by asset_table_gen from the interface folder. Do not edit.\n";
    out += "#include \"platform/assets/asset_table.hpp\"\n\nnamespace larkspin::assets {\nnamespace {\n\n";
    for (std::size_t i = 0; i < assets.entries.size(); ++i) {
        out += "// " + assets.entries[i].key + " (" + std::to_string(assets.entries[i].size) + " bytes)\n";
        out += "constexpr char kData" + std::to_string(i) + "[] =\n    ";
        append_literal(out, assets.entries[i].data);
        out += ";\n";
    }
    out += "\nconstexpr AssetEntry kEntries[] = {\n";
    for (std::size_t i = 0; i < assets.entries.size(); ++i) {
        out += "    {";
        append_literal(out, assets.entries[i].key);
        out += ", {kData" + std::to_string(i) + ", sizeof kData" + std::to_string(i) + " - 1}},\n";
    }
    if (assets.entries.empty()) out += "    {\"\", {}},\n";
    out += "};\n\nconstexpr PolicyHash kGlobal[] = {\n";
    for (const auto& h : assets.global) {
        out += std::string("    {") + kind(h.kind) + ", ";
        append_literal(out, h.source);
        out += "},\n";
    }
    if (assets.global.empty()) out += "    {HashKind::Script, \"\"},\n";
    out += "};\n\n";
    for (std::size_t p = 0; p < assets.pages.size(); ++p) {
        out += "constexpr PolicyHash kPage" + std::to_string(p) + "[] = {\n";
        for (const auto& h : assets.pages[p].second) {
            out += std::string("    {") + kind(h.kind) + ", ";
            append_literal(out, h.source);
            out += "},\n";
        }
        if (assets.pages[p].second.empty()) out += "    {HashKind::Script, \"\"},\n";
        out += "};\n";
    }
    out += "\nconstexpr PageHashes kPages[] = {\n";
    for (std::size_t p = 0; p < assets.pages.size(); ++p) {
        out += "    {";
        append_literal(out, assets.pages[p].first);
        out += ", std::span<const PolicyHash>(kPage" + std::to_string(p) + ", " +
               std::to_string(assets.pages[p].second.size()) + ")},\n";
    }
    if (assets.pages.empty()) out += "    {\"\", {}},\n";
    out += "};\n\n}  // namespace\n\nconst AssetTable& interface_assets() {\n";
    out += "    static constexpr AssetTable table(std::span<const AssetEntry>(kEntries, " +
           std::to_string(assets.entries.size()) + "),\n";
    out += "                                      std::span<const PolicyHash>(kGlobal, " +
           std::to_string(assets.global.size()) + "),\n";
    out += "                                      std::span<const PageHashes>(kPages, " +
           std::to_string(assets.pages.size()) + "));\n";
    out += "    return table;\n}\n\n}  // namespace larkspin::assets\n";
    return out;
}

OwnedAssetTable::OwnedAssetTable(BuiltAssets assets) : assets_(std::move(assets)) {
    for (const auto& e : assets_.entries) entries_.push_back({e.key, e.data});
    for (const auto& h : assets_.global) global_.push_back({h.kind, h.source});
    for (const auto& [key, hashes] : assets_.pages) {
        auto& list = page_lists_.emplace_back();
        for (const auto& h : hashes) list.push_back({h.kind, h.source});
    }
    for (std::size_t i = 0; i < assets_.pages.size(); ++i) pages_.push_back({assets_.pages[i].first, page_lists_[i]});
    table_ = AssetTable(entries_, global_, pages_);
}

}  // namespace larkspin::assets
