#pragma once
// A file's custom tags: the items the scanner does not interpret itself, from
// every tag in the file, under one spelling of their keys (a composer is
// "COMPOSER" whether it came from ID3v2, MP4 or Vorbis comments), with the
// rating of the formats that store ratings their own way.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::extra_tags {

// The rating answer of a format with its own rating store (ID3v2 "POPM", MP4
// rating atoms). A rating or NoneFound overrides the generic rating field; only
// NotApplicable leaves it in force.
struct FormatRating {
    enum class Kind : std::uint8_t { NotApplicable, NoneFound, Rated };
    Kind kind = Kind::NotApplicable;
    std::uint8_t value = 0;  // 1 to 255 when Rated

    static FormatRating not_applicable() { return {}; }
    static FormatRating none_found() { return {Kind::NoneFound, 0}; }
    static FormatRating rated(std::uint8_t v) { return {Kind::Rated, v}; }
    bool operator==(const FormatRating&) const = default;
};

using TagPair = std::pair<std::string, std::string>;

struct ExtraTags {
    std::vector<TagPair> pairs;  // sorted by key, byte-wise; keys unique
    FormatRating rating;
    bool operator==(const ExtraTags&) const = default;
};

// The custom tags and format rating of an opened file, by its type: the
// collectors of the type's tags in a fixed order (the first value of a key
// wins), then the pairs sorted by key.
ExtraTags read_file(const FileTags& file);

// Opens the file with the tag reader (type from the content) and reads it; none
// when it cannot be opened or its type cannot be told. The file's own tags, as
// written: none of the scan's repairs or relaxed second reads.
std::optional<ExtraTags> read_extra_tags(const std::filesystem::path& path);

// read_extra_tags, refused (none) when the file's ID3v2 chapter frames nest or cannot be
// looked through: such tags crash and hang tag parsers.
std::optional<ExtraTags> read_path_guarded(const std::filesystem::path& path);

}  // namespace larkspin::scanner::extra_tags
