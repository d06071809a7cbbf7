// How a refused duplicate shows in the trash warnings: the name alone, or the
// name with its reason quoted.
#include "app/library/duplicates/records.hpp"

#include <gtest/gtest.h>

namespace larkspin::library::duplicates {
namespace {

TEST(TrashRefusal, LogTextNamesTheRefusalAndQuotesItsReason) {
    struct Case {
        TrashRefusal refusal;
        const char* text;
    };
    const Case cases[] = {
        {refusal::Playing{}, "Playing"},
        {refusal::Failed{"no trash folder"}, R"(Failed("no trash folder"))"},
        {refusal::KeptCopyGone{}, "KeptCopyGone"},
        {refusal::Missing{}, "Missing"},
        {refusal::RowKept{R"(database error: "x" busy)"}, R"(RowKept("database error: \"x\" busy"))"},
    };
    for (const auto& c : cases) EXPECT_EQ(trash_refusal_log_text(c.refusal), c.text);
}

}  // namespace
}  // namespace larkspin::library::duplicates
