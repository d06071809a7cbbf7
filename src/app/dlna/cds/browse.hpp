#pragma once
// One Browse request against the active profile's library: the metadata of one
// object, or one page of its direct children (at most 500, paged in SQL). Only
// served tracks are shown or counted: available ones not on a network share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/dlna/cds/didl.hpp"
#include "app/dlna/cds/soap_request.hpp"
#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
}
namespace larkspin::dlna {
struct DlnaState;
}

namespace larkspin::dlna::cds {

struct WalkMemo;

// The page of a children request: RequestedCount within 1..500, else 500 (0
// asks for all, which is cut to a page as well); StartingIndex when above 0,
// else 0.
struct Paging {
    std::int64_t limit = 500;
    std::int64_t offset = 0;
};
Paging paging_of(const BrowseRequest& request);

// Ids that do not parse, tracks' children and missing objects give the empty
// document with 0 and 0: not a failure. Any statement failure is the error.
// The result is written in `form`, after `lead`: the text of the answer that
// carries it (a SOAP envelope's start) then needs no copy of a large page. A
// folder's listing is shared with the other pages of a walk through `memo`,
// which also hears a page's TotalMatches before its rows are read. Blocking.
tl::expected<BrowseResult, DatabaseError> browse(const DlnaState& state, const BrowseRequest& request,
                                                 std::string_view base_url, didl::Form form = didl::Form::Document,
                                                 std::string lead = {}, const WalkMemo* memo = nullptr);

// The child counts of the five top containers, in one statement.
tl::expected<RootCounts, DatabaseError> root_counts(db::Pool& pool);

}  // namespace larkspin::dlna::cds
