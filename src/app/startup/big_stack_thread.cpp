/*
 * Runs a job on a new POSIX thread with the given stack size and blocks until it has ended. False
 * means that the thread was not created and the job never ran, while an exception from the job is
 * carried back and thrown in the caller.
 */
#include "app/startup/big_stack_thread.hpp"

#include <pthread.h>

#include <exception>
#include <string>

#include "core/base/thread_name.hpp"

namespace larkspin::startup {

namespace {
struct ThreadArgs {
    std::string name;
    // Points to the caller's function object, which stays valid because the caller joins before it
    // returns.
    const std::function<void()>* job;
    std::exception_ptr failure;
};

void* thread_main(void* raw) {
    auto* args = static_cast<ThreadArgs*>(raw);
    base::set_current_thread_name(args->name);
    // An exception that left the thread's start function would end the whole process.
    try {
        (*args->job)();
    } catch (...) {
        args->failure = std::current_exception();
    }
    return nullptr;
}
}  // namespace

bool run_on_thread_with_stack(std::string_view name, std::size_t stack_bytes, const std::function<void()>& job) {
    ThreadArgs args{std::string(name), &job, nullptr};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_t thread;
    // A refused stack size, such as one below the system's minimum, stops here before a thread is
    // created.
    const bool created = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                         pthread_create(&thread, &attr, thread_main, &args) == 0;
    pthread_attr_destroy(&attr);
    if (!created) return false;
    pthread_join(thread, nullptr);
    // Read only after the join, which makes the thread's write to `failure` visible here.
    if (args.failure) std::rethrow_exception(args.failure);
    return true;
}

}  // namespace larkspin::startup
