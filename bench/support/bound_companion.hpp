#pragma once
// A profile bound to the companion stand-in for the remote benchmarks: the
// stand-in started from the source tree (LARKSPIN_SOURCE_DIR) on a port of its
// own, an application state with an active profile, the token seal, and a
// binding with a stored sign-in pointing at the stand-in. Any failure ends the
// program with the benchmark's name, since nothing can be measured without it.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/base/paths.hpp"
#include "app/remote/binding.hpp"
#include "app/remote/tokens.hpp"
#include "app/state/app_state.hpp"
#include "app/state/ensure_active_profile.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace larkspin::bench {

struct BoundCompanion {
    // `world`: the stand-in's world file, or empty for its default world;
    // `media`: the folder its media routes serve files from.
    BoundCompanion(std::string bench_name, const std::string& world_json, const std::filesystem::path& media = {})
        : name(std::move(bench_name)) {
        std::filesystem::create_directories(dir.path() / "peer");
        std::vector<std::string> argv{"/usr/bin/python3",  // the interpreter the aiohttp package installs for
                                      (std::filesystem::path(LARKSPIN_SOURCE_DIR) /
                                       "tests/support/peers/companion_server.py")
                                          .string(),
                                      (dir.path() / "peer").string()};
        if (!world_json.empty()) {
            const auto world = dir.path() / "world.json";
            std::FILE* f = std::fopen(world.c_str(), "w");
            check(f != nullptr && std::fputs(world_json.c_str(), f) >= 0 && std::fclose(f) == 0, "world file");
            argv.insert(argv.end(), {"--world", world.string()});
        }
        if (!media.empty()) argv.insert(argv.end(), {"--media", media.string()});
        int fd = -1;
        server = spawn_program(argv, {}, &fd);
        base = read_address(fd);
        auto built = AppState::build(AppPaths::create(dir.path() / "data"));
        check(built.has_value(), "state");
        state = *built;
        check(state::ensure_active_profile(*state).has_value(), "profile");
        profile_id = *state->active_profile_id();
        seal = std::make_shared<credential_store::ValueSeal>(
            credential_store::CredentialStore::open_owner_only(dir.path() / "keys"));
        auto pool = state->profile_pool();
        auto conn = (*pool)->acquire();
        remote::binding::RemoteBinding binding;
        binding.server_url = base;
        binding.account_id = "acct-1";
        binding.device_id = "device-1";
        check(remote::binding::save_binding(**conn, binding).has_value(), "binding");
        check(remote::tokens::store_tokens(**conn, *seal, {"access-1", "refresh-1", std::nullopt, "user"}).has_value(),
              "tokens");
    }
    ~BoundCompanion() {
        if (server > 0) stop_program(server, std::chrono::seconds(2));
    }
    BoundCompanion(const BoundCompanion&) = delete;
    BoundCompanion& operator=(const BoundCompanion&) = delete;

    void check(bool ok, const std::string& what) const {
        if (ok) return;
        std::fprintf(stderr, "%s: %s\n", name.c_str(), what.c_str());
        std::exit(1);
    }

    std::string name;
    TempFolder dir;
    pid_t server = -1;
    std::string base;
    std::shared_ptr<AppState> state;
    std::shared_ptr<credential_store::ValueSeal> seal;
    std::int64_t profile_id = 0;

private:
    // The stand-in prints its address as its first line once it listens.
    std::string read_address(int fd) const {
        std::string line;
        char c = 0;
        while (line.find('\n') == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            check(::poll(&p, 1, 20'000) == 1, "the companion stand-in did not start");
            check(::read(fd, &c, 1) == 1, "the companion stand-in ended");
            line += c;
        }
        line.pop_back();
        return line;
    }
};

}  // namespace larkspin::bench
