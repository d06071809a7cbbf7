#pragma once
// A data folder as the first start leaves it, for fixtures that need a real
// program state but do not test how one is made. Migrating the databases (about
// a hundred steps, each its own transaction) took more than half of such a
// test's time, and every test runs in a process of its own; so the folder is
// made once per build of the test program and each test starts on a copy.
#include <filesystem>
#include <functional>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::test {

enum class FirstStart {
    AppDatabase,    // what AppState::build leaves: the application database
    ActiveProfile,  // and what state::ensure_active_profile adds: the first profile
};

// Fills `data_root` (missing or empty) with a copy of the folder `upto` leaves.
// The state built on it afterwards finds the databases current and the first
// profile present, as a second start would.
tl::expected<void, std::string> seed_data_root(const std::filesystem::path& data_root, FirstStart upto);

// Puts a copy of the first profile's freshly migrated database at `file`, for a
// test that opens databases of further profiles: profile_db::open then finds it
// current instead of migrating it.
tl::expected<void, std::string> place_new_profile_db(const std::filesystem::path& file);

// The same for a data folder that `make` fills (it is given the empty folder and
// answers whether it succeeded), made once per build of this program under
// `name`, which tells the program's folders apart.
tl::expected<void, std::string> seed_data_root_made_by(const std::filesystem::path& data_root, const std::string& name,
                                                       const std::function<bool(const std::filesystem::path&)>& make);

}  // namespace larkspin::test
