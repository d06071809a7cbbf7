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

using TrashAnswer = tl::expected<void, std::string>;

void answer_from_trash_thread(std::promise<TrashAnswer>& answer, const std::filesystem::path& path) {
    base::set_current_thread_name(kTrashThreadName);
    try {
        answer.set_value(move_to_recycle_bin(path));
    } catch (...) {
        // Left unanswered: the caller sees a broken promise and says the thread stopped.
    }
}

}  // namespace

tl::expected<void, std::string> move_to_trash(const std::filesystem::path& path) {
    std::promise<TrashAnswer> answer;
    std::future<TrashAnswer> answered = answer.get_future();
    std::optional<std::jthread> worker;
    try {
        worker.emplace([promise = std::move(answer), path]() mutable { answer_from_trash_thread(promise, path); });
    } catch (const std::system_error& e) {
        return tl::unexpected("could not start the trash thread: " + e.code().message());
    }
    TrashAnswer outcome = TrashAnswer{tl::unexpect, "the trash thread stopped"};
    try {
        outcome = answered.get();
    } catch (const std::future_error&) {
        // The thread ended without answering.
    }
    worker->join();
    return outcome;
}

}  // namespace larkspin::trash
