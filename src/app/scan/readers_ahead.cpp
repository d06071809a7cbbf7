/*
 * Hands the readers' preparation to the runtime as a blocking task and drops whatever that call
 * returns.
 */
#include "app/scan/readers_ahead.hpp"

#include "core/scanner/extract/readers_prepared.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::scan {

void prepare_readers_ahead(runtime::Runtime& runtime) {
    runtime.spawn_blocking([] { scanner::extract::prepare_readers(); });
}

}  // namespace larkspin::scan
