#pragma once
// SQLite 3.40's trigram tokenizer has no "remove_diacritics" option, which the
// track search index names. This registers, on one connection, a tokenizer under
// the name "trigram" that accepts "case_sensitive" and "remove_diacritics" and
// otherwise behaves as the built-in one: with remove_diacritics 1 it folds each
// character to its base letter (Unicode decomposition, combining marks dropped)
// before making trigrams, so "Éme" matches "eme". Offsets stay those of the
// original text. Must run before any statement touches an index using it.
#include <tl/expected.hpp>

#include "core/base/error.hpp"

struct sqlite3;

namespace larkspin::db {

tl::expected<void, DatabaseError> register_trigram_tokenizer(sqlite3* db);

}  // namespace larkspin::db
