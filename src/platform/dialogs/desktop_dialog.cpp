/*
 * Shows a message box as a GTK dialog and reports which button closed it. show() hands the work to
 * the GTK loop, where run_dialog builds the dialog, runs it modally and maps GTK's response number
 * back to a label. Button indexes serve as response numbers, which is what ties build_dialog to
 * run_dialog.
 */
#include "platform/dialogs/desktop_dialog.hpp"

#include <gtk/gtk.h>

#include <memory>

#include "platform/gtk_loop/gtk_loop.hpp"

namespace larkspin::message_box::desktop {

namespace {

// GTK keeps its own reference to a top-level window, so the window goes away only when it is
// destroyed explicitly.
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
    // Reached only by a value outside the enumerators.
    return GTK_MESSAGE_INFO;
}

OwnedDialog build_dialog(const MessageBox& box) {
    // Title and body go through "%s", so a percent sign in them is shown and not read as a format.
    OwnedDialog dialog(gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(box.level), GTK_BUTTONS_NONE,
                                              "%s", box.title.c_str()));
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog.get()), "%s", box.body.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog.get()), box.title.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog.get()), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog.get()), GTK_WIN_POS_CENTER);
    GtkWidget* first = nullptr;
    if (box.buttons.empty()) {
        // This button answers 0, but with no custom buttons run_dialog's range check (0 < 0)
        // fails, so OK yields no label.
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
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

Answer run_dialog(const MessageBox& box) {
    Answer answer;
    {
        OwnedDialog dialog = build_dialog(box);
        const gint response = gtk_dialog_run(GTK_DIALOG(dialog.get()));
        // GTK's own responses are negative, such as GTK_RESPONSE_DELETE_EVENT (-4) for a closed
        // window, and leave the label empty. With three buttons, 0 to 2 are choices.
        if (response >= 0 && static_cast<std::size_t>(response) < box.buttons.size())
            answer.label = box.buttons[static_cast<std::size_t>(response)].label;
    }
    // Runs after the inner scope has destroyed the dialog, since the events to handle come from
    // that.
    drain_events();
    return answer;
}

}  // namespace

bool display_named() { return gtk_loop::display_named(); }

std::optional<Answer> show(const MessageBox& box) {
    std::optional<Answer> answer;
    // The lambda writes to a local variable by reference, so this relies on run() returning only
    // once the lambda is done. False from run() means no answer was made.
    if (!gtk_loop::run([&] { answer = run_dialog(box); })) return std::nullopt;
    return answer;
}

}  // namespace larkspin::message_box::desktop
