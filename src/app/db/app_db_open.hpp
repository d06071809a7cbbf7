#pragma once
// Opening the application database "app.db": the application pool (at most 4
// connections), carrying exactly this build's application schema. Called once
// per process by the state initialisation. Blocking.
#include <filesystem>
#include <memory>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::app_db {

// The application pool's settings: the file, created when missing; foreign keys
// and WAL; at most 4 connections; the settings every connection gets.
db::PoolOptions pool_options(std::filesystem::path db_path);

// Creates the folder, connects, refuses a database a newer or different build
// wrote, heals line-ending checksums, backs up before pending migrations (asking
// through the installed prompt), migrates, then gives profiles without one a
// canonical id. On failure no connection stays open.
tl::expected<std::shared_ptr<db::Pool>, AppError> open(const std::filesystem::path& db_path);

}  // namespace larkspin::app_db
