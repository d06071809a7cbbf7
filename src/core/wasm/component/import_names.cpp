#include "core/wasm/component/import_names.hpp"

#include <array>
#include <charconv>

namespace larkspin::wasm::component {
namespace {

struct Semver {
    std::array<std::uint64_t, 3> parts{};
    std::string_view suffix;  // "-rc1", "+build", or empty
};

std::optional<Semver> parse_semver(std::string_view text)
{
    Semver out;
    const std::size_t cut = text.find_first_of("-+");
    if (cut != std::string_view::npos) {
        out.suffix = text.substr(cut);
        text = text.substr(0, cut);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos))
            return std::nullopt;
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || (part.size() > 1 && part[0] == '0'))
            return std::nullopt;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out.parts[i]);
        if (ec != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    return out;
}

// "wasi:io/streams@0.2.0" -> ("wasi:io/streams", "0.2.0")
std::pair<std::string_view, std::string_view> split_version(std::string_view name)
{
    const std::size_t at = name.rfind('@');
    if (at == std::string_view::npos)
        return {name, {}};
    return {name.substr(0, at), name.substr(at + 1)};
}

bool semver_less(const Semver& a, const Semver& b) { return a.parts < b.parts; }

}  // namespace

bool versions_compatible(std::string_view wanted, std::string_view provided)
{
    const auto a = parse_semver(wanted);
    const auto b = parse_semver(provided);
    if (!a || !b)
        return false;
    if (!a->suffix.empty() || !b->suffix.empty())
        return wanted == provided;
    for (std::size_t i = 0; i < 3; ++i) {
        if (a->parts[i] != b->parts[i])
            return false;
        if (a->parts[i] != 0)
            return true;
    }
    return true;
}

std::optional<std::string> match_import(std::string_view wanted, std::span<const std::string> provided)
{
    for (const std::string& p : provided) {
        if (p == wanted)
            return p;
    }
    const auto [base, version] = split_version(wanted);
    if (version.empty())
        return std::nullopt;
    const std::string* best = nullptr;
    std::optional<Semver> best_version;
    for (const std::string& p : provided) {
        const auto [p_base, p_version] = split_version(p);
        if (p_base != base || p_version.empty() || !versions_compatible(version, p_version))
            continue;
        const auto v = parse_semver(p_version);
        if (!best || semver_less(*best_version, *v)) {
            best = &p;
            best_version = v;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

tl::expected<void, std::string> check_imports_provided(const ComponentShape& component,
                                                       std::span<const std::string> provided)
{
    for (const NamedItem& i : component.imports) {
        if (i.item.kind == Item::Kind::Instance && match_import(i.name, provided))
            continue;
        return tl::unexpected("component imports " + std::string(item_kind_text(i.item.kind)) + " `" + i.name +
                              "`, but a matching implementation was not found in the linker");
    }
    return {};
}

}  // namespace larkspin::wasm::component
