// Native file dialogs and message boxes ("plugin:dialog|...").
#include "host/host.h"

#include "config/file_scope.h"

namespace vorlane::host {
namespace {

using nlohmann::json;

// The dialog's settings: {options: {...}} as the page's dialog helpers send them,
// or the same keys at the top level.
const json& options_of(const Invocation& call) {
    // Function-local static, so the reference handed out for non-object arguments outlives this
    // call. The other two results point into call.args and are valid only while the Invocation is.
    static const json empty = json::object();
    if (!call.args.is_object()) return empty;
    auto it = call.args.find("options");
    // The two places are not merged: once an "options" object is present, its top-level siblings
    // are ignored here. {options: {title: "A"}, directory: true} yields a title but no directory
    // flag. An "options" value of another type falls through to the top level.
    if (it != call.args.end() && it->is_object()) return *it;
    return call.args;
}

// A value of the wrong type counts as missing and gives the fallback. An empty string that is
// present is returned as it stands, so {title: ""} gives an empty title and not the default one.
std::string text_option(const json& options, const char* key, const std::string& fallback = {}) {
    auto it = options.find(key);
    return it != options.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// True takes a real JSON true; 1 or "true" read as false.
bool flag_option(const json& options, const char* key) {
    auto it = options.find(key);
    return it != options.end() && it->is_boolean() && it->get<bool>();
}

// "vln" -> "*.[vV][lL][nN]", so the filter ignores letter case.
std::string extension_pattern(const std::string& extension) {
    // A bare "*" stays a lone star, since "*.*" would leave out names without a dot.
    if (extension == "*") return "*";
    std::string pattern = "*.";
    for (char c : extension) {
        // Only ASCII letters become a two-letter set; digits, dots and bytes above ASCII are
        // copied. "mp4" gives "*.[mM][pP]4" and "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]". The
        // extension is expected without its leading dot, which the pattern already holds.
        if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += g_ascii_tolower(c);
            pattern += g_ascii_toupper(c);
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

void add_filters(GtkFileChooser* chooser, const json& options) {
    auto it = options.find("filters");
    if (it == options.end() || !it->is_array()) return;
    for (const json& entry : *it) {
        if (!entry.is_object()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, text_option(entry, "name").c_str());
        auto extensions = entry.find("extensions");
        if (extensions != entry.end() && extensions->is_array()) {
            for (const json& extension : *extensions) {
                // The type check has to come first: the call converts the JSON value to
                // std::string implicitly, and that conversion throws for a number or null.
                if (extension.is_string()) gtk_file_filter_add_pattern(filter, extension_pattern(extension).c_str());
            }
        }
        // The chooser takes over the filter's floating reference, so there is nothing to release
        // here.
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// A chosen path: local files only.
std::string chooser_path(GFile* file) {
    // g_file_get_path returns null for a file without a local path, which becomes an empty string
    // in the answer.
    char* path = g_file_get_path(file);
    std::string out = path ? path : "";
    g_free(path);
    return out;
}

// State carried from run_file_dialog to the response callback. It is allocated on the heap because
// the dialog outlives the call that shows it, and on_file_response deletes it.
struct Pending {
    ReplyChannel reply;
    bool multiple = false;
};

// The answer's shape follows the request: an array of paths when several may be chosen, one path
// string otherwise, and null when the dialog was cancelled or closed. A page that asked for
// multiple files therefore gets null, not an empty array, on cancel.
void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (pending->multiple) {
            answer = json::array();
            GSList* files = gtk_file_chooser_get_files(chooser);
            for (GSList* item = files; item; item = item->next) {
                answer.push_back(chooser_path(G_FILE(item->data)));
            }
            // The caller owns both the list and the file references in it, so both are released
            // together.
            g_slist_free_full(files, g_object_unref);
        } else {
            GFile* file = gtk_file_chooser_get_file(chooser);
            if (file) {
                answer = chooser_path(file);
                g_object_unref(file);
            }
        }
    }
    pending->reply.answer(CommandResult::success(answer));
    delete pending;
    // Drops the reference obtained from gtk_file_chooser_native_new. A native dialog is not a
    // widget owned by the toolkit, so without this it would stay allocated after every use.
    g_object_unref(dialog);
}

void run_file_dialog(const Host& host, const Invocation& call, ReplyChannel reply, bool save) {
    const json& options = options_of(call);
    // Saving names one file, so both flags are dropped for it whatever the page sent. Everything
    // below can then test them without looking at save again.
    const bool directory = !save && flag_option(options, "directory");
    const bool multiple = !save && flag_option(options, "multiple");
    const GtkFileChooserAction action =
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    const std::string title = text_option(options, "title", save ? "Save" : directory ? "Open Folder" : "Open");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), host.window, action,
                                                                save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // A folder choice has no file types to filter, so filters sent with it are ignored.
    if (!directory) add_filters(chooser, options);

    const std::string default_path =
        config::dialog_start_path(text_option(options, "defaultPath"), config::resolve_base_folders()).string();
    if (!default_path.empty()) {
        // A folder opens there; a file name (with or without a folder) is proposed.
        if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
        } else {
            char* folder = g_path_get_dirname(default_path.c_str());
            char* name = g_path_get_basename(default_path.c_str());
            // For "/data/plan.txt" the folder is "/data" and the name "plan.txt". A bare
            // "plan.txt" has the dirname ".", which would mean the process's working directory, so
            // the chooser's own starting folder is kept. The name is proposed only when saving;
            // opening uses just the folder.
            if (g_strcmp0(folder, ".") != 0) gtk_file_chooser_set_current_folder(chooser, folder);
            if (save) gtk_file_chooser_set_current_name(chooser, name);
            g_free(folder);
            g_free(name);
        }
    }

    auto* pending = new Pending{std::move(reply), multiple};
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending);
    // Returns at once; the choice arrives through on_file_response from the main loop, so the page
    // and its other commands keep running meanwhile. The handler must be connected before this.
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// ask (Yes/No), confirm (OK/Cancel) and message (OK).
enum class Question { Ask, Confirm, Message };

void run_message_dialog(const Host& host, const Invocation& call, ReplyChannel reply, Question question) {
    const json& args = call.args.is_object() ? call.args : json::object();
    const std::string message = text_option(args, "message");
    const json& options = options_of(call);
    // Title and kind are looked up at the top level first and then in the options, so the top
    // level wins when both are given. This is the reverse of options_of, which prefers the nested
    // object.
    const std::string title = text_option(args, "title", text_option(options, "title"));
    const std::string kind = text_option(args, "kind", text_option(options, "kind"));
    // An unknown kind keeps the information icon. The question icon needs an ask or confirm with
    // no kind at all: ask with kind "info" shows information, ask without a kind shows a question.
    GtkMessageType type = GTK_MESSAGE_INFO;
    if (kind == "warning") type = GTK_MESSAGE_WARNING;
    if (kind == "error") type = GTK_MESSAGE_ERROR;
    if (question != Question::Message && kind.empty()) type = GTK_MESSAGE_QUESTION;

    GtkButtonsType buttons = question == Question::Ask       ? GTK_BUTTONS_YES_NO
                             : question == Question::Confirm ? GTK_BUTTONS_OK_CANCEL
                                                             : GTK_BUTTONS_OK;
    // The message is passed as an argument to "%s" because this parameter is a printf format: text
    // such as "50% done" must not be read as a directive.
    GtkWidget* dialog = gtk_message_dialog_new(host.window, GTK_DIALOG_MODAL, type, buttons, "%s",
                                               message.c_str());
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    auto* pending = new ReplyChannel(std::move(reply));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
                         auto* reply = static_cast<ReplyChannel*>(data);
                         // Everything but Yes and OK counts as false: No, Cancel, and also closing
                         // the box with Escape or the window manager. A plain message box
                         // therefore answers true when its OK button was pressed.
                         const bool yes = response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK;
                         reply->answer(CommandResult::success(yes));
                         delete reply;
                         // A GtkDialog stays on screen after its response until it is destroyed,
                         // unlike the native file dialog, which hides itself.
                         gtk_widget_destroy(GTK_WIDGET(dialog));
                     }),
                     pending);
    gtk_widget_show(dialog);
}

HostService dialog_commands(Host& host) {
    HostService service;
    service.name = "dialog";
    service.commands["open"] = [&host](const Invocation& call, ReplyChannel reply) {
        run_file_dialog(host, call, reply, false);
    };
    service.commands["save"] = [&host](const Invocation& call, ReplyChannel reply) {
        run_file_dialog(host, call, reply, true);
    };
    service.commands["ask"] = [&host](const Invocation& call, ReplyChannel reply) {
        run_message_dialog(host, call, reply, Question::Ask);
    };
    service.commands["confirm"] = [&host](const Invocation& call, ReplyChannel reply) {
        run_message_dialog(host, call, reply, Question::Confirm);
    };
    service.commands["message"] = [&host](const Invocation& call, ReplyChannel reply) {
        run_message_dialog(host, call, reply, Question::Message);
    };
    return service;
}

}  // namespace

// The dialogs are modal to the host's window, while it is there.
HostBoundService dialog_service() {
    return [](Host& host) { return dialog_commands(host); };
}

}  // namespace vorlane::host
