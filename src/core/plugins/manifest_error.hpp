#pragma once
// Why a plug-in manifest could not be read or was refused: one case per check,
// with its display text (what the user and the callers' messages show) and its
// diagnostic form (what the logs show).
#include <cstdint>
#include <string>
#include <variant>

#include "core/base/error.hpp"

namespace larkspin::plugins {

struct ManifestError {
    struct Io { IoError error; };
    // The TOML reader's message, which names the key and, where it can, the line
    // and column.
    struct Toml { std::string message; };
    struct SchemaVersionMismatch { std::uint32_t got; std::uint32_t expected; };
    struct UnknownWorld { std::string world; };
    // Kept for the log form; unknown permission keys are ignored, so nothing
    // produces it.
    struct UnknownPermission { std::string permission; };
    struct EmptyId {};
    struct InvalidIdChar { char32_t character; };
    struct AssetEscape { std::string filename; };
    struct EmptyAssetFilename {};
    struct InvalidAssetHash { std::string hash; };
    struct EmptyOptionKey {};
    struct InvalidOptionKey { std::string key; };
    struct UnknownOptionType { std::string key; std::string type; };
    struct EnumOptionWithoutChoices { std::string key; };
    struct EmptyLocalizedMap { std::string path; };

    using Variant = std::variant<Io, Toml, SchemaVersionMismatch, UnknownWorld, UnknownPermission, EmptyId,
                                 InvalidIdChar, AssetEscape, EmptyAssetFilename, InvalidAssetHash, EmptyOptionKey,
                                 InvalidOptionKey, UnknownOptionType, EnumOptionWithoutChoices, EmptyLocalizedMap>;
    Variant value;

    // "manifest plugin.id is empty".
    std::string to_string() const;
    // EmptyId, UnknownOptionType("k", "t"), SchemaVersionMismatch { got: 2, expected: 1 }.
    std::string debug() const;
};

}  // namespace larkspin::plugins
