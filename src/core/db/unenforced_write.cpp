#include "core/db/unenforced_write.hpp"

#include "core/db/sqlite.hpp"
#include "core/db/write_lock.hpp"

namespace larkspin::db {

namespace {

constexpr std::string_view kEnforcementOff = "PRAGMA foreign_keys = OFF";
constexpr std::string_view kEnforcementOn = "PRAGMA foreign_keys = ON";

}  // namespace

tl::expected<UnenforcedWrite, DatabaseError> UnenforcedWrite::begin(Pool& pool, std::string_view lock_table) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(conn.error());
    UnenforcedWrite write(std::move(*conn));
    if (auto off = write->exec(kEnforcementOff); !off) return tl::unexpected(off.error());
    if (auto begun = write->exec("BEGIN"); !begun) return tl::unexpected(begun.error());
    if (auto locked = write_lock::touch_table(*write, lock_table); !locked) return tl::unexpected(locked.error());
    return write;
}

UnenforcedWrite::UnenforcedWrite(UnenforcedWrite&& other) noexcept : conn_(std::move(other.conn_)) {
    other.owns_ = false;
}

UnenforcedWrite::~UnenforcedWrite() {
    if (owns_) restore();
}

tl::expected<void, DatabaseError> UnenforcedWrite::commit() { return conn_->exec("COMMIT"); }

void UnenforcedWrite::restore() noexcept {
    if (conn_->in_transaction()) (void)conn_->exec("ROLLBACK");
    if (conn_->in_transaction() || !conn_->exec(kEnforcementOn)) conn_.discard();
}

}  // namespace larkspin::db
