/*
 * Checks that device_uuid turns a name into a fixed UUID, so the same name gives the same identity
 * every time. The table covers plain, empty and UTF-8 names.
 */
#include "app/dlna/device_uuid.hpp"

#include <gtest/gtest.h>

namespace larkspin::dlna {
namespace {

// Reference values from Python's uuid.uuid5(uuid.NAMESPACE_URL, name).
TEST(DeviceUuid, IsTheNameBasedSha1UuidInTheUrlNamespace) {
    struct Case {
        const char* name;
        const char* want;
    };
    // Each expected value has 5, the UUID version digit, at the start of its third group.
    const Case cases[] = {
        {"Larkspin", "025d8e05-5f68-577f-af8f-13ae0f50655c"},
        {"Larkspin Media", "84682e61-93c5-5d1d-820b-abb492fb2cd9"},
        {"", "1b4db7eb-4057-5ddf-91e0-36dec72071f5"},
        {"M\xc3\xbcsik", "c888e23c-a075-5753-9a82-7ddea8359b11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(device_uuid(c.name), c.want);
    }
}

}  // namespace
}  // namespace larkspin::dlna
