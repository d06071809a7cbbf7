#include "platform/dialogs/desktop_dialog.hpp"

#include <gtk/gtk.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/base/thread_name.hpp"

namespace larkspin::message_box::desktop {

namespace {

struct WidgetDestroyer {
    void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};
using OwnedDialog = std::unique_ptr<GtkWidget, WidgetDestroyer>;

GtkMessageType message_type(Level level) {
    switch (level) {
        case Level::Info: return GTK_MESSAGE_INFO;
        case Level::Warning: return GTK_MESSAGE_WARNING;
        case Level::Error: return GTK_MESSAGE_ERROR;
    }
    return GTK_MESSAGE_INFO;
}

OwnedDialog build_dialog(const MessageBox& box) {
    OwnedDialog dialog(gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(box.level), GTK_BUTTONS_NONE,
                                              "%s", box.title.c_str()));
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog.get()), "%s", box.body.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog.get()), box.title.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog.get()), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog.get()), GTK_WIN_POS_CENTER);
    GtkWidget* first = nullptr;
    if (box.buttons.empty()) {
        first = gtk_dialog_add_button(GTK_DIALOG(dialog.get()), "OK", 0);
    }
    for (std::size_t i = 0; i < box.buttons.size(); ++i) {
        GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog.get()), box.buttons[i].label.c_str(),
                                                  static_cast<gint>(i));
        // Labels are shown as written: an underscore is no mnemonic.
        gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
        if (!first) first = button;
    }
    // Keyboard answers start at the first button, in the order the buttons show.
    gtk_widget_grab_focus(first);
    return dialog;
}

// Lets GTK take the closed dialog off the screen before the caller goes on.
void drain_events() {
    while (gtk_events_pending()) gtk_main_iteration();
}

Answer run_dialog(const MessageBox& box) {
    Answer answer;
    {
        OwnedDialog dialog = build_dialog(box);
        const gint response = gtk_dialog_run(GTK_DIALOG(dialog.get()));
        if (response >= 0 && static_cast<std::size_t>(response) < box.buttons.size())
            answer.label = box.buttons[static_cast<std::size_t>(response)].label;
    }
    drain_events();
    return answer;
}

struct Job {
    const MessageBox* box;
    std::promise<std::optional<Answer>> answer;
};

// The one thread that touches GTK. It opens the display with the first job;
// a display that cannot be opened answers every job with none.
// Shared by every caller; jobs reach it through its queue.
class DialogThread {
public:
    DialogThread() : thread_([this](std::stop_token stop) { serve(stop); }) {}
    DialogThread(const DialogThread&) = delete;
    DialogThread& operator=(const DialogThread&) = delete;
    // The jthread asks the loop to stop and joins it.
    ~DialogThread() = default;

    std::optional<Answer> show(const MessageBox& box) {
        Job job{&box, {}};
        auto answered = job.answer.get_future();
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(&job);
        }
        wake_.notify_one();
        return answered.get();
    }

private:
    void serve(std::stop_token stop) {
        base::set_current_thread_name("larkspin-dialog");
        bool display_open = false;
        bool tried = false;
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock lock(mutex_);
                if (!wake_.wait(lock, stop, [this] { return !jobs_.empty(); })) return;
                job = jobs_.front();
                jobs_.pop_front();
            }
            if (!tried) {
                tried = true;
                display_open = gtk_init_check(nullptr, nullptr) == TRUE;
            }
            job->answer.set_value(display_open ? std::optional<Answer>(run_dialog(*job->box)) : std::nullopt);
        }
    }

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job*> jobs_;
    std::jthread thread_;
};

bool non_empty(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

}  // namespace

bool display_named() { return non_empty("DISPLAY") || non_empty("WAYLAND_DISPLAY"); }

std::optional<Answer> show(const MessageBox& box) {
    static DialogThread dialogs;
    return dialogs.show(box);
}

}  // namespace larkspin::message_box::desktop
