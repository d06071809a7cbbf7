// The MPD settings as the settings page saves them through the running program:
// the record mpd_get_config answers, sent back unchanged, keeps the password that
// mpc must give; only an explicit change clears or replaces it, and switching the
// server off says so. The server listens on every interface, so this runs in a
// network namespace of the test's own.
#include <gtest/gtest.h>

#include "app/mpd/clients/mpd_program_fixture.hpp"

namespace larkspin::test {
namespace {

wire::Value with_member(wire::Value record, const std::string& key, wire::Value value) {
    record.set(key, std::move(value));
    return record;
}

TEST(MpdSettingsRoundTrip, RunsInANetworkNamespaceOfItsOwn) {
    expect_passed_in_network_namespace("MpdSettingsRoundTripInNamespace.*", 1);
}

class MpdSettingsRoundTripInNamespace : public MpdServerInNamespace {};

TEST_F(MpdSettingsRoundTripInNamespace, TheRecordReadSavedBackKeepsThePasswordMpcMustGive) {
    const auto first = server->save(parse_json(R"({"enabled":true,"port":6600,"password":"pw one"})"));
    ASSERT_EQ(first["running"], true) << first.dump();
    EXPECT_NE(server->mpc_status().err.find(kMpcRefusedWithoutPassword), std::string::npos);
    EXPECT_EQ(server->mpc_status("pw one@127.0.0.1").status, 0);

    // What the page read, saved back as it is: the password stays.
    const auto read = server->call_json("mpd_get_config");
    ASSERT_EQ(read["has_password"], true) << read.dump();
    ASSERT_EQ(read["password"], "") << read.dump();
    const auto resaved = server->save(read);
    ASSERT_EQ(resaved["running"], true) << resaved.dump();
    const auto without = server->mpc_status();
    EXPECT_NE(without.status, 0);
    EXPECT_NE(without.err.find(kMpcRefusedWithoutPassword), std::string::npos) << without.out << without.err;
    const auto with = server->mpc_status("pw one@127.0.0.1");
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(server->call_json("mpd_get_config"), read);

    // A new password replaces it.
    ASSERT_EQ(server->save(with_member(read, "password", "pw two"))["running"], true);
    EXPECT_NE(server->mpc_status().err.find(kMpcRefusedWithoutPassword), std::string::npos);
    EXPECT_NE(server->mpc_status("pw one@127.0.0.1").err.find("incorrect password"), std::string::npos);
    EXPECT_EQ(server->mpc_status("pw two@127.0.0.1").status, 0);

    // has_password false clears it.
    ASSERT_EQ(server->save(with_member(read, "has_password", false))["running"], true);
    const auto open = server->mpc_status();
    EXPECT_EQ(open.status, 0) << open.err;
    EXPECT_EQ(server->call_json("mpd_get_config")["has_password"], false);

    // Switched off, the status says so and no client gets in.
    const auto off = server->save(with_member(read, "enabled", false));
    EXPECT_EQ(off, parse_json(R"({"enabled":true,"running":false,"bound_address":null,"port":null,"last_error":null})"));
    server->port = 6600;
    EXPECT_NE(server->mpc_status().status, 0);
}

}  // namespace
}  // namespace larkspin::test
