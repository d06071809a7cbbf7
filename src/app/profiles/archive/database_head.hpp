#pragma once
// The first block of an archive's "data.db" entry, checked before the entry is
// copied anywhere: a database bomb (gigabytes of anything that is no database)
// is refused after inflating a hundred bytes instead of all of it. Blocking
// (inflates the entry's first bytes); the import's and the preview's workers.
#include <cstdint>
#include <string>

#include <tl/expected.hpp>

#include "core/archive/zip_reader.hpp"
#include "core/base/error.hpp"

namespace larkspin::profiles::archive {

// Why a "data.db" entry's first block refuses it; `text` reads on its own
// ("file is not a database", the zip library's text, or "declares <n> bytes,
// more than the <m> its database header states").
struct HeadRefusal {
    enum class Kind : std::uint8_t { Read, NotDatabase, LargerThanHeader };
    Kind kind;
    std::string text;
    DatabaseError database{};  // for NotDatabase: the database engine's error
};

// A database entry must begin with a database header, and an entry declaring
// more than the size that header states is no copy of that database. An empty
// entry passes (the database engine takes an empty file as an empty database).
tl::expected<void, HeadRefusal> check_database_head(const larkspin::archive::ZipReader& zip,
                                                    const larkspin::archive::ZipEntryInfo& entry);

}  // namespace larkspin::profiles::archive
