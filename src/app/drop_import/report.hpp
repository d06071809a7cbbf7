#pragma once
// What one import of dropped files did: the answer of the import command.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::drop_import {

struct DropImportResult {
    // The import folder as text; left empty by the import itself, filled in by
    // whoever ran it.
    std::string folder;
    std::uint32_t copied = 0;          // files written: audio, images and lyrics companions
    std::uint32_t already_copied = 0;  // files found already present and not copied
    std::uint32_t in_library = 0;      // dropped paths that are, or lie inside, a library or import folder
    std::uint32_t refused = 0;         // dropped paths that contain a library or import folder
    std::uint32_t errors = 0;          // unreadable walk entries plus failed copies
    bool truncated = false;            // a planning limit was reached
    bool cancelled = false;
    // The summary of the scan of the import folder, as its own JSON record; null
    // until the caller scans. Kept as JSON so the import does not depend on the scan.
    std::optional<wire::RawJson> scan;

    bool operator==(const DropImportResult&) const = default;
};

constexpr auto describe(wire::Tag<DropImportResult>) {
    return wire::record<DropImportResult>(
        "DropImportResult", wire::field("folder", &DropImportResult::folder),
        wire::field("copied", &DropImportResult::copied),
        wire::field("already_copied", &DropImportResult::already_copied),
        wire::field("in_library", &DropImportResult::in_library), wire::field("refused", &DropImportResult::refused),
        wire::field("errors", &DropImportResult::errors), wire::field("truncated", &DropImportResult::truncated),
        wire::field("cancelled", &DropImportResult::cancelled), wire::field("scan", &DropImportResult::scan));
}

}  // namespace larkspin::drop_import
