#include "platform/gtk_loop/gtk_loop.hpp"

#include <gtk/gtk.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "core/base/thread_name.hpp"
#include "platform/context/identity.hpp"

namespace larkspin::gtk_loop {

namespace {

// Owns the GTK thread and the queue of jobs for it. One per process, made by the
// first caller; every caller reaches it through post() and run().
class GtkThread {
public:
    GtkThread() : thread_([this] { serve(); }) {
        std::unique_lock lock(mutex_);
        started_.wait(lock, [this] { return state_ != State::Starting; });
    }
    GtkThread(const GtkThread&) = delete;
    GtkThread& operator=(const GtkThread&) = delete;
    ~GtkThread() {
        {
            std::lock_guard lock(mutex_);
            if (outlive_exit_) {
                // The loop goes on; the end of the process ends the thread.
                thread_.detach();
                return;
            }
            if (state_ == State::Running) g_main_loop_quit(loop_);
        }
        if (thread_.joinable()) thread_.join();
    }

    void outlive_exit() {
        std::lock_guard lock(mutex_);
        outlive_exit_ = true;
    }

    bool open() const {
        std::lock_guard lock(mutex_);
        return state_ == State::Running;
    }
    bool is_current() const { return std::this_thread::get_id() == thread_.get_id(); }

    bool post(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        if (state_ != State::Running) return false;
        jobs_.push_back(std::move(job));
        schedule_drain();
        return true;
    }

private:
    enum class State { Starting, Running, NoDisplay, Stopped };

    // Runs one job per dispatch, the next one scheduled before it runs: a job
    // that runs a nested loop (a modal dialog) lets later jobs run meanwhile.
    static gboolean drain(gpointer self) {
        auto* thread = static_cast<GtkThread*>(self);
        std::function<void()> job;
        {
            std::lock_guard lock(thread->mutex_);
            job = std::move(thread->jobs_.front());
            thread->jobs_.pop_front();
            thread->drain_scheduled_ = false;
            thread->schedule_drain();
        }
        job();
        return G_SOURCE_REMOVE;
    }

    // mutex_ held. One source at a time, so the jobs keep their order.
    void schedule_drain() {
        if (drain_scheduled_ || jobs_.empty()) return;
        drain_scheduled_ = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, &GtkThread::drain, this, nullptr);
    }

    void serve() {
        base::set_current_thread_name("larkspin-gtk");
        // The name the desktop knows the program's windows by (their X11 instance
        // and class, their Wayland application id) is the application id, which
        // also names the launcher's entry and its icon, so the desktop matches a
        // window to its launcher; GTK would take the running file's name, which
        // is not the command the launcher starts. GTK reads the name as it starts
        // and makes the class from it with its first letter capitalised, so the
        // class is set once it has started, before any window is made.
        const std::string name(context::kIdentifier);
        g_set_prgname(name.c_str());
        const bool opened = gtk_init_check(nullptr, nullptr) == TRUE;
        if (opened) gdk_set_program_class(name.c_str());
        GMainLoop* loop = opened ? g_main_loop_new(nullptr, FALSE) : nullptr;
        {
            std::lock_guard lock(mutex_);
            loop_ = loop;
            state_ = opened ? State::Running : State::NoDisplay;
        }
        started_.notify_all();
        if (!loop) return;
        g_main_loop_run(loop);
        std::deque<std::function<void()>> left;
        {
            std::lock_guard lock(mutex_);
            state_ = State::Stopped;
            left.swap(jobs_);
        }
        // Jobs queued while the loop ended still run, so nobody waits on them forever.
        for (auto& job : left) job();
        g_main_loop_unref(loop);
    }

    mutable std::mutex mutex_;
    std::condition_variable started_;
    State state_ = State::Starting;
    GMainLoop* loop_ = nullptr;
    std::deque<std::function<void()>> jobs_;
    bool drain_scheduled_ = false;
    bool outlive_exit_ = false;
    std::thread thread_;  // last: started once the members above exist
};

GtkThread& gtk_thread() {
    static GtkThread thread;
    return thread;
}

bool non_empty(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

}  // namespace

bool display_named() { return non_empty("DISPLAY") || non_empty("WAYLAND_DISPLAY"); }

bool display_open() { return gtk_thread().open(); }

bool post(std::function<void()> job) { return gtk_thread().post(std::move(job)); }

bool on_gtk_thread() { return gtk_thread().is_current(); }

void outlive_exit() { gtk_thread().outlive_exit(); }

bool run(const std::function<void()>& job) {
    auto& thread = gtk_thread();
    if (thread.is_current()) {
        job();
        return true;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    if (!thread.post([&] {
            job();
            done.set_value();
        }))
        return false;
    finished.wait();
    return true;
}

}  // namespace larkspin::gtk_loop
