#pragma once
// The rows of one statement read one at a time into one reused record, by column
// name as db::read_row reads them (the record's own presence rules included): the
// columns are looked up once, when the reader is made, and each row's texts go
// into the record's strings in place, so a long read regrows none of them.
#include <array>
#include <cstddef>
#include <optional>

#include <tl/expected.hpp>

#include "core/db/row.hpp"

namespace larkspin::dlna::cds {

template <class Row>
class RowsInPlace {
public:
    explicit RowsInPlace(const db::SqliteStatement& stmt)
        : stmt_(stmt), columns_(db::detail::field_columns<Row>(stmt)) {}

    // Reads the row the statement stands on into `out`; on failure `out` is half
    // read and the caller drops it.
    tl::expected<void, DatabaseError> read(Row& out) const {
        tl::expected<void, DatabaseError> result;
        std::size_t i = 0;
        base::apply(
            [&](const auto&... field) {
                ((result = result ? [&]() -> tl::expected<void, DatabaseError> {
                      const auto& index = columns_[i];
                      if (!index) return tl::unexpected(db::detail::decode_error(field.key, "no such column in the result"));
                      return db::detail::read_column<db::detail::null_is_zero<Row>()>(stmt_, *index, field.key,
                                                                                       out.*(field.member));
                  }()
                                 : result,
                  ++i),
                 ...);
            },
            describe(wire::Tag<Row>{}).fields);
        return result;
    }

private:
    const db::SqliteStatement& stmt_;
    std::array<std::optional<int>, db::detail::field_count<Row>()> columns_;
};

}  // namespace larkspin::dlna::cds
