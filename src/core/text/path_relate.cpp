#include "core/text/path_relate.hpp"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/text/path_names.hpp"

namespace larkspin::paths {
namespace {

std::string relate_lower_case(std::string_view component) {
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(component.data(), static_cast<int32_t>(component.size())));
    text.toLower(icu::Locale::getRoot());
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::vector<std::string> normalize(std::string_view path) {
    const text::LexicalPathParts split = text::lexical_path_parts(path);
    std::vector<std::string> out;
    out.reserve(split.parts.size() + 2);
    if (split.windows) {
        if (!split.prefix.empty()) out.push_back(relate_lower_case(split.prefix));
        if (split.root) out.emplace_back("\\");
        for (const auto part : split.parts) out.push_back(relate_lower_case(part));
    } else {
        if (split.root) out.emplace_back("/");
        for (const auto part : split.parts) out.emplace_back(part);
    }
    return out;
}

std::uint8_t relate(std::string_view a, std::string_view b) {
    const auto first = normalize(a);
    const auto second = normalize(b);
    if (first.empty() || second.empty()) return kUnrelatedPaths;
    const std::size_t shared = std::min(first.size(), second.size());
    if (!std::equal(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(shared), second.begin())) {
        return kUnrelatedPaths;
    }
    if (first.size() == second.size()) return kSamePath;
    return first.size() > second.size() ? kFirstInsideSecond : kSecondInsideFirst;
}

}  // namespace larkspin::paths
