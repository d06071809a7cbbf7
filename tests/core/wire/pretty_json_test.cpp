#include "core/wire/pretty_json.hpp"

#include <gtest/gtest.h>

namespace larkspin::wire {
namespace {

TEST(PrettyJson, OneMemberOrElementPerLine) {
    EXPECT_EQ(pretty_json(R"({"a":1,"b":[],"c":{},"d":[{"e":null},2]})"),
              "{\n  \"a\": 1,\n  \"b\": [],\n  \"c\": {},\n  \"d\": [\n    {\n      \"e\": null\n    },\n    2\n  ]\n}");
    // Structure inside strings, escaped quotes included, is copied as it stands.
    EXPECT_EQ(pretty_json(R"({"k:{[,":"v \"},[\\"})"), "{\n  \"k:{[,\": \"v \\\"},[\\\\\"\n}");
    EXPECT_EQ(pretty_json("[]"), "[]");
    EXPECT_EQ(pretty_json("2"), "2");
}

}  // namespace
}  // namespace larkspin::wire
