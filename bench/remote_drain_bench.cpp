// 10,000 queued changes drained to the companion stand-in (100 passes of 100,
// each change one request and one settling transaction), beside one curl
// process sending the same 10,000 requests over one connection, in the same
// run. The drain should take at most 1.5 times as long as curl.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/db/profile_meta.hpp"
#include "app/remote/changes/drain.hpp"
#include "app/remote/changes/mutation_store.hpp"
#include "app/remote/remote_client.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/bound_companion.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace larkspin;

// Times the emptying of a queue of favourite changes against a curl process that sends matching
// PUT requests to the same server. Both benchmarks share one rig, built on first use, which owns
// the bound companion and its folder. The drain benchmark refills the queue with the timer
// stopped, runs a fixed number of passes, and then proves that the table is empty, so the next
// iteration starts from nothing. The curl benchmark rewrites its config file before each run, also
// untimed.
constexpr int kChanges = 10'000;

void check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "remote_drain_bench: %s\n", what.c_str());
        std::exit(1);
    }
}

struct DrainRig {
    // Must stay the first member: the references below bind to its fields, and members are
    // initialised in declaration order.
    bench::BoundCompanion bound{"remote_drain_bench", ""};
    bench::TempFolder& dir = bound.dir;
    std::shared_ptr<AppState>& state = bound.state;
    std::shared_ptr<credential_store::ValueSeal>& seal = bound.seal;


    std::int64_t queued_rows() {
        auto pool = state->profile_pool();
        std::int64_t n = -1;
        check((*pool)
                  ->with_connection([&](db::SqliteConnection& c) -> tl::expected<void, DatabaseError> {
                      auto stmt = c.prepare("SELECT count(*) FROM remote_mutation");
                      if (!stmt) return tl::unexpected(stmt.error());
                      // count(*) yields one row even on an empty table, so only an error needs
                      // handling before the column is read.
                      auto row = stmt->step();
                      if (!row) return tl::unexpected(row.error());
                      n = stmt->column_int64(0);
                      return {};
                  })
                  .has_value(),
              "count the queue");
        return n;
    }

    void queue_changes() {
        auto pool = state->profile_pool();
        // One transaction covers all the inserts, so filling the queue costs a single commit, made
        // before the timed passes begin.
        auto tx = state::profile_setting_write_lock(**pool);
        check(tx.has_value(), "transaction");
        for (int i = 0; i < kChanges; ++i)
            check(remote::mutation::enqueue(**tx, remote::mutation::SetFavorite{"track", "f" + std::to_string(i), true})
                      .has_value(),
                  "enqueue");
        check(tx->commit().has_value(), "commit");
    }

    // The same requests as the drain sends, each under a new operation id.
    void write_curl_config(const std::filesystem::path& file) const {
        std::ofstream out(file, std::ios::trunc);
        for (int i = 0; i < kChanges; ++i) {
            // curl's "next" starts a fresh set of options, which is why each block repeats the
            // method, headers and output. It stands between requests, so the first block goes
            // without it.
            if (i) out << "next\n";
            out << "url = \"" << bound.base << "/api/v2/favorites/track/f" << i << "\"\n"
                << "request = \"PUT\"\n"
                << "header = \"Authorization: Bearer access-1\"\n"
                << "header = \"X-Larkspin-Operation-Id: " << profile_meta::new_uuid_v4() << "\"\n"
                << "header = \"X-Larkspin-Device-Id: device-1\"\n"
                << "output = \"/dev/null\"\n";
        }
    }
};

DrainRig& rig() {
    static DrainRig instance;
    return instance;
}

void BM_DrainToStandIn(benchmark::State& st) {
    auto& r = rig();
    const remote::RemoteAccess access{r.state, r.seal};
    auto client = remote::RemoteClient::load(access, *r.state->active_profile_id());
    // A sign-in check made before any timing; the client itself is not used further. The message
    // tells a load that succeeded but gave no client from one that returned an error.
    check(client && *client, client ? "not signed in" : client.error().to_string());
    for (auto _ : st) {
        st.PauseTiming();
        r.queue_changes();
        st.ResumeTiming();
        // Integer division: a batch limit of 100 gives 100 passes. A limit of 300 would give 33,
        // enough for at most 9,900 changes, and the count after the loop would then stop the run.
        for (int pass = 0; pass < kChanges / remote::drain::kBatchLimit; ++pass) {
            auto done = remote::drain::push_pending(access);
            check(done.has_value(), done ? "" : done.error().to_string());
        }
        st.PauseTiming();
        check(r.queued_rows() == 0, "the drain left " + std::to_string(r.queued_rows()) + " changes queued");
        // The library stops the timer itself when the loop ends and expects to find it running, so
        // each pause needs its resume, even at the end of the body.
        st.ResumeTiming();
    }
    st.counters["changes"] = kChanges;
}
BENCHMARK(BM_DrainToStandIn)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CurlSameRequests(benchmark::State& st) {
    auto& r = rig();
    const auto config = r.dir.path() / "curl.conf";
    for (auto _ : st) {
        st.PauseTiming();
        r.write_curl_config(config);
        st.ResumeTiming();
        check(bench::run_program({"curl", "-sS", "--fail", "-K", config.string()}, r.dir.path() / "curl.log") == 0,
              "curl failed");
    }
    st.counters["changes"] = kChanges;
}
BENCHMARK(BM_CurlSameRequests)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
