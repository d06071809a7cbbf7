/*
 * Visits the parsed command, notes its name and returns either response pairs or an AckError. What
 * a session did can then be read from two places: the list of names kept here and the authorised
 * flag, which belongs to the caller.
 */
#pragma once
// A stand-in for the command dispatcher: enough commands to show how the framing
// runs them, authorises and stops at failures.
#include <string>
#include <vector>

#include "app/mpd/connection/connection_state.hpp"
#include "core/base/overloaded.hpp"

namespace larkspin::mpd::connection::test {

struct FakeDispatcher {
    // Failed commands are listed too, because each branch pushes the name before it returns.
    std::vector<std::string> ran;  // command names in the order they ran

    // The flag outlives the call: the password "pw" sets it and a later status reads it. No branch
    // sets it back to false, so a wrong password leaves an authorised connection authorised.
    CommandAnswer operator()(const protocol::MpdCommand& command, bool& authorised) {
        using namespace protocol;
        return std::visit(
            Overloaded{
                [&](const Ping&) -> CommandAnswer { ran.push_back("ping"); return std::vector<ResponsePair>{}; },
                [&](const Close&) -> CommandAnswer { ran.push_back("close"); return std::vector<ResponsePair>{}; },
                [&](const Status&) -> CommandAnswer {
                    ran.push_back("status");
                    if (!authorised) return tl::unexpected(AckError(4, "status", "no permission"));
                    return std::vector<ResponsePair>{{"volume", "50"}, {"state", "stop"}};
                },
                [&](const Password& p) -> CommandAnswer {
                    ran.push_back("password");
                    if (p.text != "pw") return tl::unexpected(AckError(3, "password", "incorrect password"));
                    authorised = true;
                    return std::vector<ResponsePair>{};
                },
                [&](const Idle&) -> CommandAnswer {
                    ran.push_back("idle");
                    return tl::unexpected(AckError(5, "idle", "idle is not allowed in a command list"));
                },
                [&](const UnrecognisedCommand& u) -> CommandAnswer {
                    ran.push_back(u.command);
                    return tl::unexpected(AckError(5, u.command, "unknown command \"" + u.command + "\""));
                },
                [&](const BadArgument& b) -> CommandAnswer {
                    ran.push_back(b.command);
                    // The line feed gives the ACK writer something to clean: serve_test.cpp
                    // expects "bad argument" on one line.
                    return tl::unexpected(AckError(2, b.command, "bad\nargument"));
                },
                [&](const auto&) -> CommandAnswer { ran.push_back("other"); return std::vector<ResponsePair>{}; },
            },
            command);
    }
};

}  // namespace larkspin::mpd::connection::test
