#include "app/state/app_state.hpp"

#include <mutex>

#include "app/db/app_db_open.hpp"
#include "app/offline.hpp"
#include "core/db/pool.hpp"

namespace larkspin {

AppState::AppState(AppPaths paths, std::shared_ptr<db::Pool> app_pool)
    : paths_(std::move(paths)), app_pool_(std::move(app_pool)) {}

AppState::~AppState() = default;

tl::expected<std::shared_ptr<AppState>, AppError> AppState::build(AppPaths paths) {
    if (auto made = paths.ensure_base_dirs(); !made) return tl::unexpected(made.error());
    auto pool = app_db::open(paths.app_db_path());
    if (!pool) return tl::unexpected(pool.error());
    offline::load_from_settings(**pool);
    return std::shared_ptr<AppState>(new AppState(std::move(paths), std::move(*pool)));
}

}  // namespace larkspin
