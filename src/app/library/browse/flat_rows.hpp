#pragma once
// A listing's rows held flat while they are folded and sorted, and then written
// out as JSON in the order found. Each field of a row is one cell: its integer,
// or where its text stands in one buffer the whole listing shares. The album
// lists read thousands of rows whose titles, artists and cover hashes each cost
// an allocation, a copy and a free as records owning their strings, and the
// records were moved again by the sort; here a text is one append, and the sort
// only decides the order in which rows are written.
// A row is written exactly as the record writer writes `Row` with the same
// values. `Row`'s fields are integers, bools, texts or optional integers and
// texts, each written always (none is left out when empty).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <tl/expected.hpp>

#include "app/library/browse/row_columns.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/db/row.hpp"
#include "core/wire/wire.hpp"

namespace larkspin::library::browse {

template <class Row>
class FlatRows {
public:
    static constexpr std::size_t kFields = db::detail::field_count<Row>();

    // The columns are looked up once; the fields named in `not_columns` are not
    // read (they start false or zero, see set).
    FlatRows(const db::SqliteStatement& stmt, std::initializer_list<std::string_view> not_columns)
        : columns_(db::detail::field_columns<Row>(stmt)), skipped_(skipped_fields<Row>(not_columns)) {}

    // Room for `rows` rows holding `text_bytes` of text in all.
    void reserve(std::size_t rows, std::size_t text_bytes) {
        cells_.reserve(rows * kFields);
        text_.reserve(text_bytes);
    }

    std::size_t size() const { return cells_.size() / kFields; }
    std::size_t text_bytes() const { return text_.size(); }

    // Appends the row the statement stands on, by db::read_row's rules. On a
    // failure the rows are as they were.
    tl::expected<void, DatabaseError> read(const db::SqliteStatement& stmt) {
        const std::size_t first = cells_.size();
        const std::size_t text_size = text_.size();
        cells_.resize(first + kFields);
        // The first failure is kept aside, so a row that reads carries no
        // error value from field to field.
        std::optional<DatabaseError> failure;
        std::size_t i = 0;
        base::apply(
            [&](const auto&... field) {
                (((failure ? void() : read_field(stmt, field, i, cells_[first + i], failure)), ++i), ...);
            },
            kDescription.fields);
        if (!failure) return {};
        cells_.resize(first);
        text_.resize(text_size);
        return tl::unexpected(std::move(*failure));
    }

    // The position of `member` among the fields (the cell that holds it).
    template <class M>
    static constexpr std::size_t field(M Row::*member) {
        std::size_t found = kFields;
        std::size_t i = 0;
        base::apply(
            [&](const auto&... f) {
                ((found = same_member(f, member) && found == kFields ? i : found, ++i), ...);
            },
            describe(wire::Tag<Row>{}).fields);
        return found;
    }

    // An integer or bool field's value, none when it is NULL.
    std::optional<std::int64_t> integer(std::size_t row, std::size_t field) const {
        const Cell& c = cell(row, field);
        return c.null ? std::nullopt : std::optional<std::int64_t>(c.value);
    }
    void set(std::size_t row, std::size_t field, std::optional<std::int64_t> value) {
        Cell& c = cell(row, field);
        c.null = !value;
        c.value = value.value_or(0);
    }
    // A text field's value, none when it is NULL.
    std::optional<std::string_view> text(std::size_t row, std::size_t field) const {
        const Cell& c = cell(row, field);
        if (c.null) return std::nullopt;
        return std::string_view(text_.data() + c.value, c.size);
    }

    // Puts row `from`'s cells in row `to`'s place (their texts are shared).
    void copy_row(std::size_t from, std::size_t to) {
        std::copy_n(cells_.begin() + static_cast<std::ptrdiff_t>(from * kFields), kFields,
                    cells_.begin() + static_cast<std::ptrdiff_t>(to * kFields));
    }
    // Drops every row from `rows` on.
    void keep_first(std::size_t rows) { cells_.resize(rows * kFields); }

    // Writes `row` as the record writer writes a `Row` holding its values.
    void write(wire::JsonWriter& w, std::size_t row) const {
        const auto& keys = wire::detail::record_key_texts<Row>();
        w.begin_object();
        std::size_t i = 0;
        base::apply(
            [&](const auto&... field) {
                ((w.key_text(keys[i]), write_field(w, field, cell(row, i)), ++i), ...);
            },
            kDescription.fields);
        w.end_object();
    }

private:
    // Made once: the description is a value built at each call.
    static constexpr auto kDescription = describe(wire::Tag<Row>{});

    struct Cell {
        std::int64_t value = 0;  // the integer, or where the text starts in text_
        std::uint32_t size = 0;  // the text's length
        bool null = false;
    };

    template <class F>
    using Member = typename F::member_type;
    template <class M>
    static constexpr bool kIsText = std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>>;

    // A field that takes any integer column as it is.
    template <class M>
    static constexpr bool kIsWideInteger = std::is_same_v<M, std::int64_t> || std::is_same_v<M, std::optional<std::int64_t>>;

    template <class F, class M>
    static constexpr bool same_member(const F& f, M Row::*member) {
        if constexpr (std::is_same_v<Member<F>, M>) return f.member == member;
        else return false;
    }

    template <class F>
    static constexpr void check_field_kind() {
        using M = Member<F>;
        using Value = typename std::conditional_t<wire::detail::is_optional<M>::value, M, std::optional<M>>::value_type;
        static_assert(std::is_same_v<Value, std::string> || std::is_same_v<Value, bool> ||
                          (std::is_integral_v<Value> && std::is_signed_v<Value>),
                      "a flat row holds integers, bools and texts only");
        static_assert(std::is_same_v<std::remove_cvref_t<decltype(F{}.omit)>, wire::NeverOmit>,
                      "a flat row writes every field");
    }

    Cell& cell(std::size_t row, std::size_t field) { return cells_[row * kFields + field]; }
    const Cell& cell(std::size_t row, std::size_t field) const { return cells_[row * kFields + field]; }

    template <class F>
    void read_field(const db::SqliteStatement& stmt, const F& field, std::size_t at, Cell& out,
                    std::optional<DatabaseError>& failure) {
        check_field_kind<F>();
        using M = Member<F>;
        if (skipped_[at]) return;
        const auto& index = columns_[at];
        if (!index) {
            failure = db::detail::decode_error(field.key, "no such column in the result");
            return;
        }
        const auto column = stmt.column_cell(*index);
        if constexpr (kIsText<M>) {
            if (column.type == db::SqliteStatement::ColumnType::Text && !base::is_valid_utf8(column.bytes)) {
                failure = db::detail::invalid_text_error(field.key);
            } else if (column.type == db::SqliteStatement::ColumnType::Text) {
                out.value = static_cast<std::int64_t>(text_.size());
                out.size = static_cast<std::uint32_t>(column.bytes.size());
                text_.append(column.bytes);
            } else if (column.type != db::SqliteStatement::ColumnType::Null) {
                failure = db::detail::mismatch_error(field.key, "TEXT", column.type);
            } else if constexpr (wire::detail::is_optional<M>::value) {
                out.null = true;
            } else if constexpr (db::detail::null_is_zero<Row>()) {
                out.value = static_cast<std::int64_t>(text_.size());
                out.size = 0;
            } else {
                failure = db::detail::decode_error(field.key, "unexpected null");
            }
        } else if (column.type == db::SqliteStatement::ColumnType::Integer && kIsWideInteger<M>) {
            out.value = column.integer;
        } else if (column.type == db::SqliteStatement::ColumnType::Null && wire::detail::is_optional<M>::value) {
            out.null = true;
        } else {
            // Narrower integers and bools, and every failure, by the record
            // reader's own rules and messages.
            M value{};
            if (auto read = db::detail::read_cell<db::detail::null_is_zero<Row>()>(column, field.key, value); !read) {
                failure = std::move(read.error());
            } else if constexpr (wire::detail::is_optional<M>::value) {
                out.null = !value;
                out.value = value ? static_cast<std::int64_t>(*value) : 0;
            } else {
                out.value = static_cast<std::int64_t>(value);
            }
        }
    }

    template <class F>
    void write_field(wire::JsonWriter& w, const F&, const Cell& c) const {
        using M = Member<F>;
        using Value = typename std::conditional_t<wire::detail::is_optional<M>::value, M, std::optional<M>>::value_type;
        if (c.null) w.null();
        else if constexpr (std::is_same_v<Value, std::string>) w.string(std::string_view(text_.data() + c.value, c.size));
        else if constexpr (std::is_same_v<Value, bool>) w.boolean(c.value != 0);
        else w.integer(static_cast<Value>(c.value));
    }

    std::array<std::optional<int>, kFields> columns_;
    std::array<bool, kFields> skipped_;
    std::vector<Cell> cells_;
    std::string text_;
};

}  // namespace larkspin::library::browse
