#include "support/schema_dump.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include <sqlite3.h>

namespace larkspin::test {
namespace {

// ---- SQL tokens -------------------------------------------------------------

struct Token {
    // Quoted is a name in double quotes, backticks or brackets, String is a literal in single
    // quotes. Keeping them apart from Word means a column called "check" in quotes is not taken
    // for the CHECK keyword.
    enum class Kind { Word, Quoted, String, Number, Punct };
    Kind kind;
    // The exact source text, with the quotes of a Quoted or String token still on it; unquote()
    // takes them off a name.
    std::string text;
};

std::string upper(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is required: toupper on a negative char is undefined, and UTF-8
    // bytes are negative where char is signed.
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Bytes with the high bit set count as letters, so a UTF-8 name stays one token instead of falling
// apart into punctuation.
bool is_word_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }
bool is_word_char(char c) { return is_word_start(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$'; }

// Reads a quoted run starting at `i` (the opening quote) up to its `close`
// character, where a doubled `close` stands for itself.
std::size_t quoted_end(std::string_view sql, std::size_t i, char close) {
    std::size_t j = i + 1;
    while (j < sql.size()) {
        if (sql[j] == close) {
            // Brackets have no doubled form in SQL, so the first "]" ends the name. For 'it''s'
            // the quote at index 3 is followed by another, j jumps to 5, and the quote at 6 ends
            // the run with 7 returned.
            if (close != ']' && j + 1 < sql.size() && sql[j + 1] == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    // An unclosed quote takes the rest of the text, so the tokenizer still moves forward and ends.
    return sql.size();
}

// Each branch moves i forward by at least one character, which is what ends the loop. The order of
// branches matters: comments are tested before punctuation, or "--" would come out as two minus
// signs.
std::vector<Token> tokenize(std::string_view sql) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (sql.substr(i, 2) == "--") {
            const auto eol = sql.find('\n', i);
            i = eol == std::string_view::npos ? sql.size() : eol + 1;
        } else if (sql.substr(i, 2) == "/*") {
            const auto end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (c == '\'') {
            const auto end = quoted_end(sql, i, '\'');
            out.push_back({Token::Kind::String, std::string(sql.substr(i, end - i))});
            i = end;
        } else if (c == '"' || c == '`' || c == '[') {
            const auto end = quoted_end(sql, i, c == '[' ? ']' : c);
            out.push_back({Token::Kind::Quoted, std::string(sql.substr(i, end - i))});
            i = end;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            // Letters are accepted so that 0x1F and 1e5 stay whole. A sign belongs to the number
            // only right after e or E: 1.5e-3 is one token, while 1-2 stops at the sign and gives
            // three.
            std::size_t j = i;
            while (j < sql.size()) {
                const char d = sql[j];
                const bool exponent_sign = (d == '+' || d == '-') && j > i && (sql[j - 1] == 'e' || sql[j - 1] == 'E');
                if (!(std::isalnum(static_cast<unsigned char>(d)) || d == '.' || exponent_sign)) break;
                ++j;
            }
            out.push_back({Token::Kind::Number, std::string(sql.substr(i, j - i))});
            i = j;
        } else if (is_word_start(c)) {
            std::size_t j = i;
            while (j < sql.size() && is_word_char(sql[j])) ++j;
            out.push_back({Token::Kind::Word, std::string(sql.substr(i, j - i))});
            i = j;
        } else {
            // Operators of two characters must be one token, since join() would otherwise put a
            // space inside them and print "< =".
            static const char* const two[] = {"||", "<=", ">=", "<>", "!=", "==", "<<", ">>", "->"};
            std::size_t len = 1;
            for (const char* op : two) {
                if (sql.substr(i, 2) == op) len = 2;
            }
            // "->>" begins with "->", so it is tried only after the two-character match has
            // succeeded.
            if (len == 2 && sql.substr(i, 3) == "->>") len = 3;
            out.push_back({Token::Kind::Punct, std::string(sql.substr(i, len))});
            i += len;
        }
    }
    return out;
}

// Words that read as operators or clauses inside expressions. Kept short on
// purpose: column names such as "key" or "source" must stay as written.
bool is_keyword(const Token& t) {
    // Membership changes the output in several ways: the word is printed in upper case, a "("
    // after it keeps its space, and a sign after it is normally read as unary. A word added here
    // changes the canonical text of expressions that use it.
    static const std::set<std::string> words = {
        "AND",  "OR",   "NOT",  "IN",   "IS",   "NULL", "BETWEEN", "LIKE",   "GLOB",     "REGEXP",
        "ESCAPE", "CASE", "WHEN", "THEN", "ELSE", "END", "AS",     "COLLATE", "DISTINCT", "SELECT",
        "FROM", "WHERE", "ISNULL", "NOTNULL", "TRUE", "FALSE", "USING", "CURRENT_TIMESTAMP", "CURRENT_DATE",
        "CURRENT_TIME", "DESC", "ASC"};
    return t.kind == Token::Kind::Word && words.count(upper(t.text)) > 0;
}

bool is_punct(const Token& t, std::string_view p) { return t.kind == Token::Kind::Punct && t.text == p; }
bool is_word(const Token& t, std::string_view w) { return t.kind == Token::Kind::Word && upper(t.text) == w; }

// Quoted names are included so that a "(" directly after one is joined to it, as after a bare
// function name.
bool is_name(const Token& t) { return (t.kind == Token::Kind::Word && !is_keyword(t)) || t.kind == Token::Kind::Quoted; }

// A "+" or "-" with no operand before it.
bool is_unary(const std::vector<Token>& tokens, std::size_t i) {
    if (!(is_punct(tokens[i], "-") || is_punct(tokens[i], "+"))) return false;
    if (i == 0) return true;
    const Token& prev = tokens[i - 1];
    // After an operator, comma or "(" a sign has no left operand; after ")" it has one. So in "(a)
    // - -1" the first minus is binary and the second unary.
    if (prev.kind == Token::Kind::Punct) return prev.text != ")";
    // Most keywords, such as THEN or AND, wait for an operand, so a sign after them is unary.
    // NULL, TRUE, FALSE and END finish a value, which makes the sign binary.
    return is_keyword(prev) && !is_word(prev, "NULL") && !is_word(prev, "TRUE") && !is_word(prev, "FALSE") &&
           !is_word(prev, "END") && prev.text.rfind("CURRENT_", 0) != 0;
}

// Writes the half-open range [from, to). Spacing depends only on neighbouring tokens, so the
// layout of the source text has no effect.
std::string join(const std::vector<Token>& tokens, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        const Token& t = tokens[i];
        if (i > from) {
            const Token& prev = tokens[i - 1];
            bool space = true;
            if (is_punct(prev, "(") || is_punct(t, ")") || is_punct(t, ",")) space = false;
            if (is_punct(t, ".") || is_punct(prev, ".")) space = false;
            if (is_punct(t, "(") && is_name(prev)) space = false;
            // is_unary sees the whole token list, not just the range, so a sign that opens the
            // range is judged by the token in front of it, such as the "(" of a CHECK. That gives
            // "-1" rather than "- 1".
            if (is_unary(tokens, i - 1)) space = false;
            if (space) out += ' ';
        }
        out += is_keyword(t) ? upper(t.text) : t.text;
    }
    return out;
}

std::string unquote(const Token& t) {
    if (t.kind != Token::Kind::Quoted || t.text.size() < 2) return t.text;
    return t.text.substr(1, t.text.size() - 2);
}

// Index of the ")" matching the "(" at `open`, or tokens.size().
std::size_t matching(const std::vector<Token>& tokens, std::size_t open) {
    // Counting starts on the opening token itself, so `open` must be the index of a "("; the depth
    // is then 1 and returns to 0 at its partner.
    int depth = 0;
    for (std::size_t i = open; i < tokens.size(); ++i) {
        if (is_punct(tokens[i], "(")) ++depth;
        if (is_punct(tokens[i], ")") && --depth == 0) return i;
    }
    return tokens.size();
}

// Splits [from, to) at commas outside parentheses.
std::vector<std::pair<std::size_t, std::size_t>> split_commas(const std::vector<Token>& tokens, std::size_t from,
                                                              std::size_t to) {
    // Parts are half-open index ranges that leave out the comma. The tokens a , f ( b , c ) over
    // [0, 8) give [0, 1) and [2, 8), as the second comma sits at depth 1.
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    int depth = 0;
    std::size_t start = from;
    for (std::size_t i = from; i < to; ++i) {
        if (is_punct(tokens[i], "(")) ++depth;
        if (is_punct(tokens[i], ")")) --depth;
        if (depth == 0 && is_punct(tokens[i], ",")) {
            parts.emplace_back(start, i);
            start = i + 1;
        }
    }
    // Nothing is added for an empty range or after a trailing comma. Two commas in a row do give
    // an empty part, which a caller has to allow for.
    if (start < to) parts.emplace_back(start, to);
    return parts;
}

// ---- queries ----------------------------------------------------------------

using Row = std::vector<std::optional<std::string>>;

// Values come back as text whatever their type, and SQL NULL as an empty optional, so flags are
// compared with "1" and not 1. At most one parameter is bound.
std::vector<Row> query(sqlite3* db, const char* sql, std::string_view param = {}) {
    std::vector<Row> rows;
    sqlite3_stmt* stmt = nullptr;
    // A statement that fails to prepare looks the same to the caller as one without rows.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return rows;
    if (sqlite3_bind_parameter_count(stmt) > 0) {
        // The length is passed because a string_view need not end in a zero byte.
        sqlite3_bind_text(stmt, 1, param.data(), static_cast<int>(param.size()), SQLITE_TRANSIENT);
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const auto* text = sqlite3_column_text(stmt, c);
            if (text == nullptr) {
                row.emplace_back();
            } else {
                // Copied at once, because SQLite may release the column's text on the next step or
                // on finalize.
                row.emplace_back(std::string(reinterpret_cast<const char*>(text)));
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return rows;
}

std::string text_or(const std::optional<std::string>& v, std::string fallback = {}) { return v ? *v : fallback; }

std::optional<std::string> object_sql(sqlite3* db, std::string_view name) {
    auto rows = query(db, "SELECT sql FROM sqlite_master WHERE name = ?", name);
    if (rows.empty()) return std::nullopt;
    // The column itself can be NULL, as it is for indexes SQLite makes on its own, so an empty
    // result means either no such object or no stored text.
    return rows[0][0];
}

// ---- what the CREATE TABLE text tells that the pragmas do not -----------------

struct TableText {
    // Column checks and table checks together, in the order they stand in the text, which is also
    // the order they are printed.
    std::vector<std::string> checks;
    std::map<std::string, std::string> collations;  // column -> declared collation
    bool without_rowid = false;
};

TableText parse_create_table(std::string_view sql) {
    TableText out;
    const auto tokens = tokenize(sql);
    std::size_t open = 0;
    while (open < tokens.size() && !is_punct(tokens[open], "(")) ++open;
    // Without a column list there is nothing to read, and the empty result stands for no checks,
    // no collations and an ordinary rowid table.
    if (open == tokens.size()) return out;
    const std::size_t close = matching(tokens, open);
    // Table options follow the closing parenthesis, so the search begins there and nothing inside
    // the column list can match. If the parenthesis is never closed, the loop does not run.
    for (std::size_t i = close; i + 1 < tokens.size(); ++i) {
        if (is_word(tokens[i], "WITHOUT") && is_word(tokens[i + 1], "ROWID")) out.without_rowid = true;
    }
    static const std::set<std::string> constraint_words = {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"};
    for (const auto& [from, to] : split_commas(tokens, open + 1, close)) {
        if (from >= to) continue;
        // A table constraint opens with one of these words unquoted; any other part is a column
        // definition whose first token is its name.
        const bool is_column =
            !(tokens[from].kind == Token::Kind::Word && constraint_words.count(upper(tokens[from].text)) > 0);
        int depth = 0;
        for (std::size_t i = from; i < to; ++i) {
            if (is_punct(tokens[i], "(")) ++depth;
            if (is_punct(tokens[i], ")")) --depth;
            // Words inside parentheses belong to an expression. A COLLATE within CHECK (x COLLATE
            // NOCASE = 'a') must not be recorded as the column's own collation.
            if (depth != 0) continue;
            if (is_word(tokens[i], "CHECK") && i + 1 < to && is_punct(tokens[i + 1], "(")) {
                const std::size_t end = matching(tokens, i + 1);
                // Starts two tokens on, past CHECK and its "(", and stops before the matching ")",
                // so the outer parentheses are not part of the result.
                out.checks.push_back(join(tokens, i + 2, std::min(end, to)));
            }
            if (is_column && is_word(tokens[i], "COLLATE") && i + 1 < to) {
                out.collations[unquote(tokens[from])] = unquote(tokens[i + 1]);
            }
        }
    }
    return out;
}

struct IndexText {
    std::vector<std::string> terms;  // each indexed term as written, normalised
    std::string where;
};

IndexText parse_create_index(std::string_view sql) {
    IndexText out;
    const auto tokens = tokenize(sql);
    std::size_t i = 0;
    while (i < tokens.size() && !is_word(tokens[i], "ON")) ++i;
    while (i < tokens.size() && !is_punct(tokens[i], "(")) ++i;
    // The list is the first "(" after ON; looking for ON first steps over the index name.
    if (i == tokens.size()) return out;
    const std::size_t close = matching(tokens, i);
    for (const auto& [from, to] : split_commas(tokens, i + 1, close)) out.terms.push_back(join(tokens, from, to));
    // Looks only after the column list, where the condition of a partial index stands; for a full
    // index `where` stays empty.
    for (std::size_t j = close; j < tokens.size(); ++j) {
        if (is_word(tokens[j], "WHERE")) {
            out.where = join(tokens, j + 1, tokens.size());
            break;
        }
    }
    return out;
}

// Steps an index through the fixed order of a CREATE TRIGGER statement: name, timing, event. The
// index may run past the end on short text, so each read of a token is guarded by a bounds check
// first.
std::string describe_trigger(std::string_view name, std::string_view sql) {
    const auto tokens = tokenize(sql);
    std::size_t i = 0;
    while (i < tokens.size() && !is_word(tokens[i], "TRIGGER")) ++i;
    ++i;
    if (i + 2 < tokens.size() && is_word(tokens[i], "IF")) i += 3;                        // IF NOT EXISTS
    if (i + 2 < tokens.size() && is_punct(tokens[i + 1], ".")) i += 2;                    // schema.name
    ++i;                                                                                  // the name
    // BEFORE is what SQL means when no timing is written, so both spellings give the same line.
    std::string timing = "BEFORE";
    if (i < tokens.size() && (is_word(tokens[i], "BEFORE") || is_word(tokens[i], "AFTER"))) {
        timing = upper(tokens[i++].text);
    } else if (i + 1 < tokens.size() && is_word(tokens[i], "INSTEAD")) {
        timing = "INSTEAD OF";
        i += 2;
    }
    std::string event = i < tokens.size() ? upper(tokens[i].text) : "";
    ++i;
    if (event == "UPDATE" && i < tokens.size() && is_word(tokens[i], "OF")) {
        std::vector<std::string> cols;
        // Collects names up to ON in written order, without quotes: UPDATE OF a, "b" ON t becomes
        // "UPDATE OF a, b".
        for (++i; i < tokens.size() && !is_word(tokens[i], "ON"); ++i) {
            if (!is_punct(tokens[i], ",")) cols.push_back(unquote(tokens[i]));
        }
        event += " OF ";
        for (std::size_t c = 0; c < cols.size(); ++c) event += (c ? ", " : "") + cols[c];
    }
    return "trigger " + std::string(name) + " " + timing + " " + event;
}

std::string describe_virtual(std::string_view name, std::string_view sql) {
    const auto tokens = tokenize(sql);
    std::size_t i = 0;
    while (i < tokens.size() && !is_word(tokens[i], "USING")) ++i;
    // Printing starts at USING, so the CREATE part is dropped and the name comes from the
    // argument.
    return "virtual " + std::string(name) + " " + join(tokens, i, tokens.size());
}

std::string list(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out;
}

std::vector<std::string> primary_key_columns(sqlite3* db, std::string_view table) {
    std::vector<std::string> cols;
    // pk is the 1-based place in the key, so this order is that of the key and not of the table; a
    // file's fk line depends on it for composite keys.
    for (const auto& r : query(db, "SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk", table)) {
        cols.push_back(text_or(r[0]));
    }
    return cols;
}

std::vector<std::string> foreign_key_lines(sqlite3* db, std::string_view table) {
    // A foreign key over several columns yields one row per column, all with the same id. The ids
    // are text here and so sort as text, which does no harm because the finished lines are sorted
    // below.
    std::map<std::string, std::vector<Row>> by_id;
    for (auto& r : query(db,
                         "SELECT id, \"table\", \"from\", \"to\", on_update, on_delete "
                         "FROM pragma_foreign_key_list(?) ORDER BY id, seq",
                         table)) {
        by_id[text_or(r[0])].push_back(std::move(r));
    }
    std::vector<std::string> lines;
    for (const auto& [id, rows] : by_id) {
        const std::string parent = text_or(rows[0][1]);
        std::vector<std::string> from;
        std::vector<std::string> to;
        for (const auto& r : rows) {
            from.push_back(text_or(r[2]));
            // "to" is NULL when the declaration names only the parent table; the parent's primary
            // key then fills the list.
            if (r[3]) to.push_back(*r[3]);
        }
        if (to.empty()) to = primary_key_columns(db, parent);
        // Parent and actions are the same in each row of one key, so the first row serves; a group
        // is created only together with a row.
        lines.push_back("fk " + list(from) + " -> " + parent + "(" + list(to) + ") on_update=" + text_or(rows[0][4]) +
                        " on_delete=" + text_or(rows[0][5]));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Adds to both lists and sorts them. `text` must come from the same table, since its collations
// decide what is printed for an index column.
void index_lines(sqlite3* db, std::string_view table, const TableText& text, std::vector<std::string>& uniques,
                 std::vector<std::string>& indexes) {
    for (const auto& ix : query(db, "SELECT name, \"unique\", origin FROM pragma_index_list(?)", table)) {
        const std::string name = text_or(ix[0]);
        const std::string origin = text_or(ix[2]);
        if (origin == "pk") continue;
        // SQLite appends columns of its own, such as the rowid, to an index; key = 1 keeps only
        // the declared ones.
        const auto cols = query(db,
                                "SELECT name, \"desc\", coll FROM pragma_index_xinfo(?) WHERE key = 1 "
                                "ORDER BY seqno",
                                name);
        if (origin == "u") {
            std::vector<std::string> names;
            for (const auto& c : cols) names.push_back(text_or(c[0]));
            uniques.push_back("unique (" + list(names) + ")");
            continue;
        }
        const IndexText written = parse_create_index(text_or(object_sql(db, name)));
        std::vector<std::string> terms;
        for (std::size_t k = 0; k < cols.size(); ++k) {
            if (!cols[k][0]) {  // an expression: show it as written
                // The written term already includes any COLLATE or DESC, so the steps below are
                // skipped for it.
                terms.push_back(k < written.terms.size() ? written.terms[k] : "?");
                continue;
            }
            std::string term = *cols[k][0];
            const auto declared = text.collations.find(term);
            // A column without a declared collation uses BINARY. With a NOCASE column, a plain
            // index adds nothing, while an index that asks for BINARY gets " COLLATE BINARY".
            const std::string own = declared == text.collations.end() ? "BINARY" : declared->second;
            if (upper(text_or(cols[k][2])) != upper(own)) term += " COLLATE " + text_or(cols[k][2]);
            if (text_or(cols[k][1]) == "1") term += " DESC";
            terms.push_back(term);
        }
        std::string line = "index " + name + " unique=" + text_or(ix[1]) + " (" + list(terms) + ")";
        if (!written.where.empty()) line += " where " + written.where;
        indexes.push_back(line);
    }
    std::sort(uniques.begin(), uniques.end());
    std::sort(indexes.begin(), indexes.end());
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The test is <= so that text ending in a newline gives one last empty line: "a\n" becomes "a"
    // and "". Trailing white space goes too, which makes CRLF and LF files read alike.
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::string normalise_sql(std::string_view sql) {
    const auto tokens = tokenize(sql);
    return join(tokens, 0, tokens.size());
}

std::string dump_table(sqlite3* db, std::string_view table) {
    const auto sql = object_sql(db, table);
    // An empty string stands for an unknown table, so callers can tell it from a block, which has
    // at least its head line.
    if (!sql) return {};
    // "CREATE VIRTUAL TABLE" is exactly 20 characters long. The test comes before
    // parse_create_table because module arguments are not column definitions.
    if (upper(sql->substr(0, 20)).rfind("CREATE VIRTUAL TABLE", 0) == 0) {
        return describe_virtual(table, *sql) + "\n";
    }
    const TableText text = parse_create_table(*sql);
    std::string out = "table " + std::string(table) + "\n";
    if (text.without_rowid) out += "  without_rowid\n";
    for (const auto& c :
         query(db, "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?) ORDER BY cid",
               table)) {
        const std::string name = text_or(c[0]);
        const std::string type = text_or(c[1]);
        out += "  column " + name + " " + (type.empty() ? "-" : type) + " notnull=" + text_or(c[2]) +
               " default=" + text_or(c[3]) + " pk=" + text_or(c[4]);
        if (const auto coll = text.collations.find(name); coll != text.collations.end()) {
            out += " collate=" + coll->second;
        }
        // SQLite reports 2 for a virtual generated column and 3 for a stored one.
        if (const auto hidden = text_or(c[5]); hidden == "2" || hidden == "3") out += " generated";
        out += "\n";
    }
    std::vector<std::string> uniques;
    std::vector<std::string> indexes;
    index_lines(db, table, text, uniques, indexes);
    for (const auto& u : uniques) out += "  " + u + "\n";
    for (const auto& c : text.checks) out += "  check " + c + "\n";
    for (const auto& f : foreign_key_lines(db, table)) out += "  " + f + "\n";
    for (const auto& i : indexes) out += "  " + i + "\n";
    std::vector<std::string> triggers;
    for (const auto& t :
         query(db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?", table)) {
        triggers.push_back(describe_trigger(text_or(t[0]), text_or(t[1])));
    }
    std::sort(triggers.begin(), triggers.end());
    for (const auto& t : triggers) out += "  " + t + "\n";
    return out;
}

std::map<std::string, std::string> dump_schema(sqlite3* db) {
    // In LIKE a bare underscore matches any character, so without the escape a table named
    // "sqlitedata" would be dropped as well.
    const auto tables =
        query(db, "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    // Gathered in full before any block is written, so the order in which tables are listed does
    // not matter. A virtual table "notes" hides "notes_data", "notes_idx" and so on.
    std::set<std::string> shadow;
    for (const auto& t : tables) {
        if (upper(text_or(t[1]).substr(0, 20)).rfind("CREATE VIRTUAL TABLE", 0) != 0) continue;
        for (const char* suffix : {"_data", "_idx", "_content", "_docsize", "_config"}) {
            shadow.insert(text_or(t[0]) + suffix);
        }
    }
    std::map<std::string, std::string> out;
    for (const auto& t : tables) {
        const std::string name = text_or(t[0]);
        if (shadow.count(name) == 0) out[name] = dump_table(db, name);
    }
    return out;
}

tl::expected<std::map<std::string, std::string>, std::string> parse_schema_text(std::string_view text) {
    std::map<std::string, std::string> out;
    std::vector<std::string> block;
    auto flush = [&]() -> tl::expected<void, std::string> {
        // Makes repeated blank lines, and blank lines at the start, harmless.
        if (block.empty()) return {};
        const std::string& head = block.front();
        std::string name;
        for (const char* kind : {"table ", "virtual "}) {
            if (head.rfind(kind, 0) == 0) {
                name = head.substr(std::string_view(kind).size());
                // The name ends at the first space: "virtual notes USING fts5(a)" gives "notes",
                // and a table line without a further space is taken whole.
                name = name.substr(0, name.find(' '));
            }
        }
        if (name.empty()) return tl::unexpected("a block must start with \"table\" or \"virtual\": " + head);
        std::string joined;
        // Each line gets a newline, the last one too, as in dump_table's result; the two could not
        // compare equal otherwise.
        for (const auto& line : block) joined += line + "\n";
        if (!out.emplace(name, std::move(joined)).second) return tl::unexpected(name + " is described twice");
        block.clear();
        return {};
    };
    for (const auto& line : split_lines(text)) {
        // A comment does not end the block it stands in. Only a "#" in the first column counts; an
        // indented one is kept as a line of the block.
        if (line.rfind("#", 0) == 0) continue;
        if (line.empty()) {
            if (auto ok = flush(); !ok) return tl::unexpected(ok.error());
            continue;
        }
        block.push_back(line);
    }
    // The last block has no blank line after it when the text does not end in a newline.
    if (auto ok = flush(); !ok) return tl::unexpected(ok.error());
    return out;
}

tl::expected<std::map<std::string, std::string>, std::string> read_schema_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return tl::unexpected("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = parse_schema_text(text.str());
    if (!parsed) return tl::unexpected(path + ": " + parsed.error());
    return parsed;
}

std::string line_diff(std::string_view expected, std::string_view actual) {
    // Trailing empty lines are dropped from both sides, so a missing final newline is not shown as
    // a difference.
    auto a = split_lines(expected);
    auto b = split_lines(actual);
    while (!a.empty() && a.back().empty()) a.pop_back();
    while (!b.empty() && b.back().empty()) b.pop_back();
    // Longest common subsequence table, filled from the ends.
    std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    // lcs[i][j] is the number of lines a[i..] and b[j..] have in common. The extra row and column
    // of zeros stand for an exhausted side, so the i + 1 and j + 1 reads stay in range.
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        }
    }
    std::string out;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            out += "  " + a[i++] + "\n";
            ++j;
        } else if (j < b.size() && (i == a.size() || lcs[i][j + 1] >= lcs[i + 1][j])) {
            // On a tie the added line comes first: expected "x" against actual "y" prints "+ y"
            // and then "- x".
            out += "+ " + b[j++] + "\n";
        } else {
            out += "- " + a[i++] + "\n";
        }
    }
    return out;
}

}  // namespace larkspin::test
