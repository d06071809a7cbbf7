// The year rows of the review's year list: which texts are years and which rows
// are passed over.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/discovery/wrapped/summary.hpp"

namespace larkspin::discovery::wrapped {
namespace {

TEST(YearFromRow, OnlyASignAndDigitsWithinThirtyTwoBitsAreAYear) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::int32_t> year;
    };
    const Case cases[] = {
        {"2024", 2024},         {"+2024", 2024},       {"-12", -12},          {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"", std::nullopt},     {"+", std::nullopt},   {"-", std::nullopt},   {" 2024", std::nullopt},
        {"2024 ", std::nullopt}, {"2147483648", std::nullopt}, {"+-5", std::nullopt}, {"20x4", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(year_from_row(c.text), c.year) << c.text.value_or("(null)");
}

}  // namespace
}  // namespace larkspin::discovery::wrapped
