/*
 * Checks a path's extension against a list, ignoring ASCII case.
 */
#include "app/drop_import/extensions.hpp"

#include "core/base/strings.hpp"
#include "core/base/utf8_valid.hpp"

namespace larkspin::drop_import {

bool has_extension_in(const std::filesystem::path& path, std::span<const std::string_view> extensions) {
    const std::string dotted = path.extension().native();
    // Rejects a missing extension and a lone dot; Song.LRC goes on as LRC, without the dot, and
    // matches lrc.
    if (dotted.size() < 2) return false;
    const std::string_view extension = std::string_view(dotted).substr(1);
    if (!base::is_valid_utf8(extension)) return false;
    for (const auto candidate : extensions) {
        if (base::equals_lower_ascii(extension, candidate)) return true;
    }
    return false;
}

}  // namespace larkspin::drop_import
