#include "support/first_start.hpp"

#include <system_error>

#include "app/base/paths.hpp"
#include "app/state/app_state.hpp"
#include "app/state/ensure_active_profile.hpp"
#include "support/dirs.hpp"
#include "support/fixture_cache.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;

bool make_first_start(const fs::path& folder, FirstStart upto) {
    auto built = AppState::build(AppPaths::create(folder));
    if (!built) return false;
    if (upto == FirstStart::ActiveProfile && !state::ensure_active_profile(**built)) return false;
    // Letting the state go closes every database, so the copied files are whole
    // without their write-ahead logs.
    built->reset();
    return true;
}

// The sets hold what this program's own code writes, so they are made anew for
// every build of the program, and each program keeps its sets apart from the
// others' (a set of the same name but another recipe would be removed).
fs::path program_sets_root(const std::string& program) {
    return build_dir() / "test-fixtures" / ("first-start-" + text_hash(program.substr(0, program.find('\n'))));
}

tl::expected<fs::path, std::string> first_start_set(FirstStart upto) {
    const std::string program = program_identity();
    const auto make = [upto](const fs::path& folder) { return make_first_start(folder, upto); };
    // Two names, as a name stands for one recipe at a time.
    return upto == FirstStart::ActiveProfile
               ? cached_fixture_in(program_sets_root(program), "first-start-profile", program, make)
               : cached_fixture_in(program_sets_root(program), "first-start-app", program, make);
}

tl::expected<void, std::string> copy_set(const tl::expected<fs::path, std::string>& set, const fs::path& data_root) {
    if (!set) return tl::unexpected(set.error());
    std::error_code ec;
    fs::create_directories(data_root, ec);
    if (!ec) fs::copy(*set, data_root, fs::copy_options::recursive, ec);
    if (ec) return tl::unexpected("cannot copy " + set->string() + " to " + data_root.string() + ": " + ec.message());
    return {};
}

}  // namespace

tl::expected<void, std::string> seed_data_root(const fs::path& data_root, FirstStart upto) {
    return copy_set(first_start_set(upto), data_root);
}

tl::expected<void, std::string> place_new_profile_db(const fs::path& file) {
    auto set = first_start_set(FirstStart::ActiveProfile);
    if (!set) return tl::unexpected(set.error());
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (!ec) fs::copy_file(*set / "profiles" / "1" / "data.db", file, ec);
    if (ec) return tl::unexpected("cannot copy a profile database to " + file.string() + ": " + ec.message());
    return {};
}

tl::expected<void, std::string> seed_data_root_made_by(const fs::path& data_root, const std::string& name,
                                                       const std::function<bool(const fs::path&)>& make) {
    const std::string program = program_identity();
    return copy_set(cached_fixture_in(program_sets_root(program), name, program, make), data_root);
}

}  // namespace larkspin::test
