// The answer of a batch tag edit: the count, then each failed track as an
// [id, message] pair; a batch without failures still writes its empty list.
#include <gtest/gtest.h>

#include "app/library/edit/tag_update.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::library::edit {
namespace {

TEST(BatchTagUpdateAnswer, FailuresArePairsAndNoneIsAnEmptyList) {
    EXPECT_EQ(wire::to_json(BatchTagUpdateResult{3, {}}), R"({"updated":3,"errors":[]})");
    EXPECT_EQ(wire::to_json(BatchTagUpdateResult{1, {{7, "track 7 not found"}, {-2, "x"}}}),
              R"({"updated":1,"errors":[[7,"track 7 not found"],[-2,"x"]]})");
}

}  // namespace
}  // namespace larkspin::library::edit
