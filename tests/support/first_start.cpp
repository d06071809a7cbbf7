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

tl::expected<fs::path, std::string> first_start_set(FirstStart upto) {
    // The set holds what this program's own code writes, so it is made anew for
    // every build of the program, and each program keeps its sets apart from the
    // others' (a set of the same name but another recipe would be removed).
    const std::string program = program_identity();
    const fs::path root = build_dir() / "test-fixtures" / ("first-start-" + text_hash(program.substr(0, program.find('\n'))));
    const auto make = [upto](const fs::path& folder) { return make_first_start(folder, upto); };
    // Two names, as a name stands for one recipe at a time.
    return upto == FirstStart::ActiveProfile ? cached_fixture_in(root, "first-start-profile", program, make)
                                             : cached_fixture_in(root, "first-start-app", program, make);
}

}  // namespace

tl::expected<void, std::string> seed_data_root(const fs::path& data_root, FirstStart upto) {
    auto set = first_start_set(upto);
    if (!set) return tl::unexpected(set.error());
    std::error_code ec;
    fs::create_directories(data_root, ec);
    if (!ec) fs::copy(*set, data_root, fs::copy_options::recursive, ec);
    if (ec) return tl::unexpected("cannot copy " + set->string() + " to " + data_root.string() + ": " + ec.message());
    return {};
}

}  // namespace larkspin::test
