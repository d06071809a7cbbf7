/*
 * Replaces a connection's "trigram" tokenizer with a wrapper that adds a remove_diacritics option
 * and leaves the trigram splitting to the built-in one. Registration looks up the built-in first
 * and keeps its function table as the context that create later receives. With the option on,
 * non-ASCII text is folded into a temporary copy, the built-in tokenizes that copy, and a
 * forwarding callback maps each token's offsets back to the caller's text. Other text goes
 * straight through.
 */
#include "core/db/fts_trigram.hpp"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/text/fold.hpp"
#include "core/base/utf8.hpp"
#include "core/unicode/case_map.hpp"

namespace larkspin::db {
namespace {

// The built-in trigram tokenizer, found once per connection before ours hides it.
struct Builtin {
    fts5_tokenizer api{};
    void* context = nullptr;
};

struct Tokenizer {
    // Borrowed from the registration, which must outlive each tokenizer.
    const Builtin* builtin = nullptr;
    // Owned; released through the built-in's xDelete in destroy.
    Fts5Tokenizer* inner = nullptr;
    bool remove_diacritics = false;
};

// Folded text plus, for every byte of it, the offset of the original character it
// came from, so tokens report positions in the text the caller gave.
struct Folded {
    std::string text;
    std::vector<int> origin;  // origin[i] for each folded byte, plus one past the end
};

// Folding can change a character's byte length, so offsets are recorded per output byte. "aéb" (4
// bytes) becomes "aeb" with origin {0, 1, 3, 4}, and the token at 0..3 maps back to 0..4.
Folded fold_diacritics(const char* text, int length) {
    Folded out;
    out.text.reserve(static_cast<std::size_t>(length));
    out.origin.reserve(static_cast<std::size_t>(length) + 1);
    const std::string_view view(text, static_cast<std::size_t>(length));
    std::size_t pos = 0;
    while (pos < view.size()) {
        const std::size_t start = pos;
        char32_t c = text::next_code_point(view, pos);
        // ASCII keeps its case here, as the inner tokenizer folds it. Lower-casing the rest loses
        // nothing, since create refuses remove_diacritics together with case_sensitive.
        if (c >= 0x80) c = text::base_letter(unicode::simple_lower(c));
        const std::size_t before = out.text.size();
        wire::detail::append_utf8(out.text, c);
        out.origin.insert(out.origin.end(), out.text.size() - before, static_cast<int>(start));
    }
    // A token ending at the last folded byte has an end offset equal to the folded size, so that
    // index needs an entry too.
    out.origin.push_back(length);
    return out;
}

bool is_flag_value(const char* value) { return std::strcmp(value, "0") == 0 || std::strcmp(value, "1") == 0; }

int create(void* context, const char** args, int count, Fts5Tokenizer** out) {
    const auto* builtin = static_cast<const Builtin*>(context);
    auto tokenizer = std::make_unique<Tokenizer>();
    tokenizer->builtin = builtin;
    std::vector<const char*> passed;
    bool case_sensitive = false;
    for (int i = 0; i < count; i += 2) {
        // Options come as name and value pairs; a name without a value fails here before args is
        // read past its end.
        if (i + 1 >= count || !is_flag_value(args[i + 1])) return SQLITE_ERROR;
        if (sqlite3_stricmp(args[i], "remove_diacritics") == 0) {
            tokenizer->remove_diacritics = args[i + 1][0] == '1';
        } else {
            // Noted for the check below but still passed on, because the built-in applies it.
            // remove_diacritics is consumed above instead.
            if (sqlite3_stricmp(args[i], "case_sensitive") == 0) case_sensitive = args[i + 1][0] == '1';
            passed.push_back(args[i]);
            passed.push_back(args[i + 1]);
        }
    }
    // As in newer SQLite: folding accents only makes sense when case is folded too.
    if (tokenizer->remove_diacritics && case_sensitive) return SQLITE_ERROR;
    const int rc = builtin->api.xCreate(builtin->context, passed.data(), static_cast<int>(passed.size()),
                                        &tokenizer->inner);
    if (rc != SQLITE_OK) return rc;
    *out = reinterpret_cast<Fts5Tokenizer*>(tokenizer.release());
    return SQLITE_OK;
}

void destroy(Fts5Tokenizer* handle) {
    std::unique_ptr<Tokenizer> tokenizer(reinterpret_cast<Tokenizer*>(handle));
    if (tokenizer->inner != nullptr) tokenizer->builtin->api.xDelete(tokenizer->inner);
}

using TokenCallback = int (*)(void*, int, const char*, int, int, int);

struct Forward {
    void* context;
    TokenCallback callback;
    const Folded* folded;
};

// Only the offsets are translated; the token stays folded. The callback's result is returned so
// that an error reaches the inner tokenizer.
int forward_token(void* context, int flags, const char* token, int length, int start, int end) {
    const auto* f = static_cast<const Forward*>(context);
    return f->callback(f->context, flags, token, length, f->folded->origin[static_cast<std::size_t>(start)],
                       f->folded->origin[static_cast<std::size_t>(end)]);
}

int tokenize(Fts5Tokenizer* handle, void* context, int flags, const char* text, int length, TokenCallback callback) {
    auto* tokenizer = reinterpret_cast<Tokenizer*>(handle);
    const auto& inner = tokenizer->builtin->api;
    if (!tokenizer->remove_diacritics) return inner.xTokenize(tokenizer->inner, context, flags, text, length, callback);
    bool ascii = true;
    for (int i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(text[i]) < 0x80;
    // ASCII has no accents to remove, so offsets already fit and no copy is made. Empty text also
    // takes this path.
    if (ascii) return inner.xTokenize(tokenizer->inner, context, flags, text, length, callback);
    const Folded folded = fold_diacritics(text, length);
    Forward forward{context, callback, &folded};
    return inner.xTokenize(tokenizer->inner, &forward, flags, folded.text.data(), static_cast<int>(folded.text.size()),
                           forward_token);
}

fts5_api* fts5_of(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK) return nullptr;
    // FTS5 writes its API pointer through this binding during the step; api stays null if that
    // fails.
    sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return api;
}

}  // namespace

tl::expected<void, DatabaseError> register_trigram_tokenizer(sqlite3* db) {
    fts5_api* api = fts5_of(db);
    if (api == nullptr) return tl::unexpected(DatabaseError{"FTS5 is not available", SQLITE_ERROR});
    auto builtin = std::make_unique<Builtin>();
    if (api->xFindTokenizer(api, "trigram", &builtin->context, &builtin->api) != SQLITE_OK)
        return tl::unexpected(DatabaseError{"the built-in trigram tokenizer is missing", SQLITE_ERROR});
    // Registered already on this connection: the name now finds our own wrapper.
    if (builtin->api.xCreate == &create) return {};
    fts5_tokenizer ours{&create, &destroy, &tokenize};
    Builtin* context = builtin.release();
    // On success the connection owns the context and frees it through this callback; on failure it
    // is deleted below.
    const int rc = api->xCreateTokenizer(api, "trigram", context, &ours,
                                         [](void* p) { delete static_cast<Builtin*>(p); });
    if (rc != SQLITE_OK) {
        delete context;
        return tl::unexpected(DatabaseError{"could not register the trigram tokenizer", rc});
    }
    return {};
}

}  // namespace larkspin::db
