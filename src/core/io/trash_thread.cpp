#include "core/io/trash_thread.hpp"

#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include "core/base/thread_name.hpp"
#include "core/io/trash.hpp"

namespace larkspin::trash {

namespace {

constexpr std::string_view kTrashThreadName = "trash";

}  // namespace

tl::expected<void, std::string> run_on_trash_thread(const std::function<void()>& work) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::optional<std::jthread> worker;
    try {
        worker.emplace([promise = std::move(done), &work]() mutable {
            base::set_current_thread_name(kTrashThreadName);
            try {
                work();
                promise.set_value();
            } catch (...) {
                // Left unanswered: the caller sees a broken promise and says the thread stopped.
            }
        });
    } catch (const std::system_error& e) {
        return tl::unexpected("could not start the trash thread: " + e.code().message());
    }
    // Joined, not let go: its last act is the answer, so the join waits for
    // nothing more, and the thread never outlives the work it was lent (`work`
    // and its results live on the caller's stack). What the caller gives up is
    // walking away: it holds its own thread until the recycle bin answers, so a
    // trash folder that hangs (a stalled network mount) holds the caller with
    // it, where a thread let go would leave the caller free to give up.
    worker->join();
    try {
        finished.get();
    } catch (const std::future_error&) {
        return tl::unexpected(std::string("the trash thread stopped"));
    }
    return {};
}

tl::expected<void, std::string> move_to_trash(const std::filesystem::path& path) {
    tl::expected<void, std::string> moved;
    if (auto ran = run_on_trash_thread([&] { moved = move_to_recycle_bin(path); }); !ran) return ran;
    return moved;
}

}  // namespace larkspin::trash
