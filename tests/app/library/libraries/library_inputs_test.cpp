// Reading the library forms' inputs in their object and array forms.
#include <gtest/gtest.h>

#include "app/library/libraries/library_edit.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::library {
namespace {

// One table feeds each JSON text to both the create and the update reader, since the two differ on
// the name: create needs it, while update takes an object without it or with null. An unknown
// field is ignored, a repeated one is refused, and the array form must have exactly four elements
// for both.
TEST(LibraryInputs, ObjectAndArrayFormsAndTheirRefusals) {
    struct Case {
        const char* json;
        bool create_ok;
        bool update_ok;
        const char* error_part;  // a part of the create record's error
    };
    const Case cases[] = {
        {R"({"name":"A"})", true, true, ""},
        {R"({"name":"A","other":1})", true, true, ""},
        {R"({})", false, true, "name"},
        {R"({"name":null})", false, true, "null"},
        {R"({"name":"A","name":"B"})", false, false, "duplicate field `name`"},
        {R"(["A",null,"red",null])", true, true, ""},
        {R"(["A"])", false, false, "struct CreateLibraryInput with 4 elements"},
        {R"(["A",null,null,null,null])", false, false, "fewer elements in array"},
        {R"("A")", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto created = wire::from_json<CreateLibraryInput>(c.json);
        EXPECT_EQ(created.has_value(), c.create_ok) << (created ? "" : created.error());
        // An empty error_part is found in any string, so the row with a bare JSON string checks
        // the refusal but not its wording.
        if (!created) {
            EXPECT_NE(created.error().find(c.error_part), std::string::npos) << created.error();
        }
        const auto updated = wire::from_json<UpdateLibraryInput>(c.json);
        EXPECT_EQ(updated.has_value(), c.update_ok) << (updated ? "" : updated.error());
    }
    // Array elements are read by position: the third lands in color_id, and null leaves an
    // optional empty.
    const auto read = wire::from_json<CreateLibraryInput>(R"(["A",null,"red",null])");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "A");
    EXPECT_FALSE(read->description);
    EXPECT_EQ(read->color_id, "red");
    EXPECT_FALSE(read->icon_id);
}

}  // namespace
}  // namespace larkspin::library
