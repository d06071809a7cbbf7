/*
 * Turns text from the server into names that can stand as one path component, then claims such a
 * name on disk. track_file_stem sends the title through sanitize_file_name and puts the numbers in
 * front. unique_file uses its stem and extension as given, so both have to be cleaned before they
 * reach it.
 */
#include "app/remote/import_names.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <iterator>

#include <fmt/format.h>

#include "core/base/strings.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::remote::import {

namespace {

constexpr std::size_t kMaxNameCharacters = 60;
constexpr int kMaxNameAttempts = 1000;
constexpr std::string_view kReservedCharacters = "\"*/:<>?\\|";
constexpr std::array<std::string_view, 4> kReservedDevices = {"con", "prn", "aux", "nul"};

void drop_trailing_dots_and_spaces(std::string& text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
}

// The first `count` UTF-8 characters (a lead byte starts each one).
void keep_characters(std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes are not counted, so the cut below always falls on the start of a
        // character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0U) == 0x80U) continue;
        // The cut happens at the first character beyond `count`; a text of exactly `count`
        // characters stays whole.
        if (seen++ == count) {
            text.resize(i);
            return;
        }
    }
}

bool is_reserved_device(std::string_view stem) {
    const std::string lower = base::to_lower_ascii(stem);
    for (const auto name : kReservedDevices)
        if (lower == name) return true;
    // "com1" to "com9" and "lpt1" to "lpt9" match; "com0" and "com10" do not.
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
           lower[3] <= '9';
}

// Attempt 1 gives "Song.flac", attempt 2 "Song (2).flac".
std::string candidate_name(std::string_view stem, std::string_view extension, int attempt) {
    std::string name = attempt == 1 ? std::string(stem) : fmt::format("{} ({})", stem, attempt);
    if (!extension.empty()) fmt::format_to(std::back_inserter(name), ".{}", extension);
    return name;
}

std::string two_digits(std::int64_t n) {
    std::string text = std::to_string(n);
    if (n >= 0 && text.size() < 2) text.insert(0, 1, '0');
    return text;
}

}  // namespace

std::string sanitize_file_name(std::string_view text, std::string_view fallback) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
        // would turn into "_".
        const bool reserved = static_cast<unsigned char>(c) < 0x20U || kReservedCharacters.find(c) != std::string_view::npos;
        out += reserved ? '_' : c;
    }
    drop_trailing_dots_and_spaces(out);
    keep_characters(out, kMaxNameCharacters);
    // The cut can leave a new space or dot at the end, as when character 60 is a space between two
    // words.
    drop_trailing_dots_and_spaces(out);
    if (out.empty()) return std::string(fallback);
    // The device check looks at the part before the first dot: "con.txt" gives the fallback,
    // "console.txt" passes.
    const std::string_view stem = std::string_view(out).substr(0, out.find('.'));
    if (!stem.empty() && is_reserved_device(stem)) return std::string(fallback);
    return out;
}

std::string clean_extension(const std::optional<std::string>& extension) {
    constexpr std::size_t kMaxExtensionCharacters = 8;
    std::string_view text = extension ? text::trim_white_space(*extension) : std::string_view();
    while (text.starts_with('.')) text.remove_prefix(1);
    std::string out;
    for (const char c : text) {
        // Only kept characters count towards the limit, so skipped ones use up none of it.
        if (out.size() == kMaxExtensionCharacters) break;
        const char lower = base::to_lower_ascii(c);
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) out.push_back(lower);
    }
    return out;
}

std::string track_file_stem(std::optional<std::int64_t> track, std::optional<std::int64_t> disc,
                            std::string_view title) {
    // The 60 characters limit the title alone; the number prefix comes on top.
    const std::string name = sanitize_file_name(title, "Untitled");
    if (track && disc && *disc > 1) return std::to_string(*disc) + "-" + two_digits(*track) + " - " + name;
    if (track && *track > 0) return two_digits(*track) + " - " + name;
    return name;
}

tl::expected<std::filesystem::path, AppError> unique_file(const std::filesystem::path& folder, std::string_view stem,
                                                          std::string_view extension) {
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        auto path = folder / candidate_name(stem, extension, attempt);
        // O_EXCL makes the check and the creation one step, so two imports running at once cannot
        // both get the same name. The empty file left behind keeps the name taken.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another attempt; any other error ends the search at once.
        if (errno != EEXIST) return tl::unexpected(AppError(IoError::from_errno(errno)));
    }
    return tl::unexpected(AppError::other(fmt::format("import: no free name for {} in {}", stem, folder.string())));
}

}  // namespace larkspin::remote::import
