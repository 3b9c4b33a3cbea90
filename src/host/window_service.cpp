// The window "main" without a system title bar: the page draws its own and drives
// the window through these commands; thin handles along the edges keep the window
// resizable from them.
#include "host/host.h"

#include "scripts/drag_regions.js.h"

namespace vorlane::host {
namespace {

using nlohmann::json;

// The width of the grab zones along the window's edges, in logical pixels.
constexpr int kEdge = 5;
constexpr int kCorner = 12;

struct Handle {
    GdkWindowEdge edge;
    GtkAlign halign;
    GtkAlign valign;
    int width;   // -1: the full width
    int height;  // -1: the full height
    const char* cursor;
};

constexpr Handle kHandles[8] = {
    {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kEdge, "n-resize"},
    {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kEdge, "s-resize"},
    {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, kEdge, -1, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, kEdge, -1, "e-resize"},
    {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, kCorner, kCorner, "nw-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, kCorner, kCorner, "ne-resize"},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, kCorner, kCorner, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, kCorner, kCorner, "se-resize"},
};

bool is_maximized(GtkWindow* window) { return window && gtk_window_is_maximized(window); }

void show_handles(Host& host, bool visible) {
    for (GtkWidget* handle : host.resize_handles) {
        if (handle) gtk_widget_set_visible(handle, visible);
    }
}

gboolean on_handle_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    // The handle resizes the window it lies in.
    GtkWidget* window = gtk_widget_get_toplevel(widget);
    if (!GTK_IS_WINDOW(window) || event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
    const auto* handle = static_cast<const Handle*>(data);
    gtk_window_begin_resize_drag(GTK_WINDOW(window), handle->edge, static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
    return TRUE;
}

void on_handle_realize(GtkWidget* widget, gpointer data) {
    const auto* handle = static_cast<const Handle*>(data);
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), handle->cursor);
    if (window && cursor) gdk_window_set_cursor(window, cursor);
    if (cursor) g_object_unref(cursor);
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    Host& host = *static_cast<Host*>(data);
    if (!(event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)) return FALSE;
    const bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    // A maximised window has no edges to drag.
    show_handles(host, !maximized);
    (void)host.handle->emit(kMaximizedChangedEvent, maximized);
    return FALSE;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    Host& host = *static_cast<Host*>(data);
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    if (width != host.last_width || height != host.last_height) {
        host.last_width = width;
        host.last_height = height;
        (void)host.handle->emit(kResizedEvent, {{"width", width}, {"height", height}});
    }
    return FALSE;
}

// How long a page that listens for close requests has to take one before the
// host asks the user itself.
constexpr guint kCloseAnswerSeconds = 4;

void destroy_window(Host& host) {
    if (host.close_answer_timer != 0) g_source_remove(host.close_answer_timer);
    host.close_answer_timer = 0;
    host.close_request_pending = false;
    if (host.window) gtk_widget_destroy(GTK_WIDGET(host.window));
}

// The page listens but has not taken the request (its script is stuck, say):
// the user decides here whether the window goes with whatever it holds.
gboolean on_close_unanswered(gpointer data) {
    Host& host = *static_cast<Host*>(data);
    host.close_answer_timer = 0;
    if (!host.close_request_pending || !host.window) return G_SOURCE_REMOVE;
    const std::string title = host.context.identity.product_name + " is not responding";
    GtkWidget* dialog = gtk_message_dialog_new(host.window, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE,
                                               "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog), "The editor did not answer the request to close the window. "
                                    "If you close it now, unsaved changes are lost.");
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Keep Open", GTK_RESPONSE_CANCEL, "_Close Anyway",
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // Held across the run: the page may still close the window (and the dialog with it) meanwhile.
    g_object_ref(dialog);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    if (response == GTK_RESPONSE_ACCEPT) {
        destroy_window(host);
    } else {
        host.close_request_pending = false;
    }
    return G_SOURCE_REMOVE;
}

// A page with unsaved work asks before the window goes, so a close request is
// the page's to answer while it listens for one. A page that does not (still
// loading, reloading after its process ended, its listener gone with a failed
// tree) cannot ask: the window closes. One that listens but does not take the
// request in time leaves the question to the host.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    Host& host = *static_cast<Host*>(data);
    if (!host.view || !host.gate->is_listened(kCloseRequestedEvent)) return FALSE;
    // A request already on its way (a second click on close) waits for the first.
    if (host.close_request_pending) return TRUE;
    host.close_request_pending = true;
    host.close_answer_timer = g_timeout_add_seconds(kCloseAnswerSeconds, on_close_unanswered, &host);
    ask_page(host, kCloseRequestedEvent, event_payload_text(nullptr), [&host](bool taken) {
        if (!host.close_request_pending) return;
        if (!taken) {
            destroy_window(host);
            return;
        }
        // The page has it, and closes the window itself once it may go.
        if (host.close_answer_timer != 0) g_source_remove(host.close_answer_timer);
        host.close_answer_timer = 0;
        host.close_request_pending = false;
    });
    return TRUE;
}

// Window commands act on the one window; a label other than "main" names none.
using WindowBody = std::function<CommandResult(Host&, GtkWindow*)>;

ServiceCommand window_command(Host& host, WindowBody body) {
    return [&host, body = std::move(body)](const Invocation& call, ReplyChannel reply) {
        answer_with(reply, [&] {
            const json& args = call.args;
            if (args.is_object() && args.contains("label") && args["label"] != "main") {
                return CommandResult::failure("window not found");
            }
            if (!host.window) return CommandResult::failure("window not found");
            return body(host, host.window);
        });
    };
}

}  // namespace

void install_window_chrome(Host& host, GtkWidget* overlay) {
    // No system title bar: the page draws one, with the window's buttons.
    gtk_window_set_decorated(host.window, FALSE);
    for (int i = 0; i < 8; ++i) {
        const Handle& spec = kHandles[i];
        GtkWidget* box = gtk_event_box_new();
        gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
        gtk_widget_set_halign(box, spec.halign);
        gtk_widget_set_valign(box, spec.valign);
        gtk_widget_set_size_request(box, spec.width, spec.height);
        gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
        g_signal_connect(box, "button-press-event", G_CALLBACK(on_handle_press), const_cast<Handle*>(&spec));
        g_signal_connect_after(box, "realize", G_CALLBACK(on_handle_realize), const_cast<Handle*>(&spec));
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), box);
        host.resize_handles[i] = box;
    }
    g_signal_connect(host.window, "window-state-event", G_CALLBACK(on_window_state), &host);
    g_signal_connect(host.window, "configure-event", G_CALLBACK(on_configure), &host);
    g_signal_connect(host.window, "delete-event", G_CALLBACK(on_delete), &host);
}

HostService window_service(Host& host) {
    HostService service;
    service.name = "window";
    service.init_script = std::string(scripts::drag_regions);
    service.commands["minimize"] = window_command(host, [](Host&, GtkWindow* window) {
        gtk_window_iconify(window);
        return CommandResult::success();
    });
    service.commands["toggle_maximize"] = window_command(host, [](Host&, GtkWindow* window) {
        if (is_maximized(window)) {
            gtk_window_unmaximize(window);
        } else {
            gtk_window_maximize(window);
        }
        return CommandResult::success();
    });
    // Double-clicking the page's title bar toggles through this one.
    service.commands["internal_toggle_maximize"] = service.commands["toggle_maximize"];
    service.commands["close"] = window_command(host, [](Host&, GtkWindow* window) {
        gtk_window_close(window);
        return CommandResult::success();
    });
    // The close that a close request leads to, once the page has asked.
    service.commands["destroy"] = window_command(host, [](Host&, GtkWindow* window) {
        gtk_widget_destroy(GTK_WIDGET(window));
        return CommandResult::success();
    });
    service.commands["is_maximized"] = window_command(host, [](Host&, GtkWindow* window) {
        return CommandResult::success(is_maximized(window));
    });
    service.commands["start_dragging"] = window_command(host, [](Host& host, GtkWindow* window) {
        // Continues the press that began on the page's drag region.
        const PointerPress& press = host.last_press;
        if (press.button == 0) return CommandResult::failure("no pointer press to drag the window with");
        gtk_window_begin_move_drag(window, static_cast<gint>(press.button), press.root_x, press.root_y, press.time);
        return CommandResult::success();
    });
    service.commands["set_focus"] = window_command(host, [](Host& host, GtkWindow* window) {
        gtk_window_present(window);
        if (host.view) gtk_widget_grab_focus(GTK_WIDGET(host.view));
        return CommandResult::success();
    });
    return service;
}

}  // namespace vorlane::host
