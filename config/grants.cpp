/*
 * Decides whether a window may invoke a host-service command by looking the command up in a table
 * of grants. The helpers fill that table, keyed by service and command name, either with one
 * permission shared by a group of commands or with a permission derived from each command's name.
 * The table is built once, on first use, and only read afterwards. The check passes as soon as one
 * grant fits both the calling context and the window label, so grants add up and none takes away
 * what another allows.
 */
#include "config/grants.h"

#include <initializer_list>

namespace vorlane::config {
namespace {

using Table = std::map<std::string, std::vector<Grant>>;

// Appends to the command's list instead of replacing it, so a command granted twice keeps both:
// "plugin:dialog|ask" ends up with "dialog:default" and "dialog:allow-ask". Each grant made here
// is for local pages in the window labelled "main".
void grant(Table& table, const std::string& service, std::initializer_list<const char*> commands,
           const std::string& permission) {
    for (const char* command : commands) {
        table["plugin:" + service + "|" + command].push_back(Grant{permission, true, {"main"}});
    }
}

// "allow-" and the command's name with its underscores turned into hyphens.
std::string allow(const std::string& service_id, std::string command) {
    for (char& c : command) {
        if (c == '_') c = '-';
    }
    return service_id + ":allow-" + command;
}

// The table key is built from the service and the permission from the service id, which differ for
// the window: "close" is stored under "plugin:window|close" with the permission
// "core:window:allow-close".
void grant_each_by_name(Table& table, const std::string& service, const std::string& service_id,
                        std::initializer_list<const char*> commands) {
    for (const char* command : commands) grant(table, service, {command}, allow(service_id, command));
}

Table build_grants() {
    Table t;
    // The host core's services, all through the core default set.
    grant(t, "app", {"version", "name", "framework_version", "identifier", "bundle_type", "register_listener",
                     "remove_listener"},
          "core:app:default");
    grant(t, "event", {"emit", "emit_to", "listen", "unlisten"}, "core:event:default");
    grant(t, "image", {"from_bytes", "from_path", "new", "rgba", "size"}, "core:image:default");
    grant(t, "menu",
          {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
           "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
           "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
           "set_text", "text"},
          "core:menu:default");
    grant(t, "path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                      "resolve_directory"},
          "core:path:default");
    grant(t, "resources", {"close"}, "core:resources:default");
    grant(t, "tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
          "core:tray:default");
    grant(t, "webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
          "core:webview:default");
    grant(t, "window",
          {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
           "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
           "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title",
           "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position",
           "theme", "is_always_on_top", "internal_toggle_maximize"},
          "core:window:default");
    // What the page's own title bar needs, granted by name.
    grant_each_by_name(t, "window", "core:window",
                       {"close", "destroy", "minimize", "toggle_maximize", "start_dragging", "set_focus", "is_maximized"});

    grant_each_by_name(t, "clipboard-manager", "clipboard-manager",
                       {"read_text", "write_text", "read_image", "write_image", "write_html"});

    grant(t, "dialog", {"ask", "confirm", "message", "open", "save"}, "dialog:default");
    grant_each_by_name(t, "dialog", "dialog", {"ask", "confirm", "message", "open", "save"});

    // The file service's default set reads and creates the application's own folders.
    grant(t, "fs", {"mkdir", "scope-app-index"}, "fs:create-app-specific-dirs");
    grant(t, "fs", {"read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
                    "exists", "scope-app-recursive"},
          "fs:read-app-specific-dirs-recursive");
    grant_each_by_name(t, "fs", "fs", {"read_text_file", "write_text_file", "read_file"});
    // These three share one permission, so they cannot go through grant_each_by_name, which would
    // derive a separate one for each, such as "fs:allow-open".
    grant(t, "fs", {"write_file", "open", "write"}, "fs:allow-write-file");
    grant_each_by_name(t, "fs", "fs", {"read_dir", "exists", "mkdir", "remove", "rename", "copy_file"});

    grant(t, "process", {"exit", "restart"}, "process:default");
    grant(t, "shell", {"open"}, "shell:default");
    grant_each_by_name(t, "shell", "shell", {"open"});
    grant(t, "updater", {"check", "download", "download_and_install", "install"}, "updater:default");
    grant_each_by_name(t, "updater", "updater", {"check", "download_and_install"});
    return t;
}

// A star counts only as the whole pattern or as its last character: "main*" compares the first
// four characters, so "main-2" matches and "mai" does not. Anywhere else it is an ordinary
// character.
bool window_matches(const std::string& pattern, std::string_view label) {
    if (pattern == "*") return true;
    if (!pattern.empty() && pattern.back() == '*') {
        return label.substr(0, pattern.size() - 1) == std::string_view(pattern).substr(0, pattern.size() - 1);
    }
    return pattern == label;
}

}  // namespace

const std::map<std::string, std::vector<Grant>>& command_grants() {
    // Initialised once even if several threads make the first call together, and kept until the
    // program exits, so callers may hold on to the returned reference.
    static const Table table = build_grants();
    return table;
}

Result<void> check_command_grant(std::string_view command, std::string_view window_label, bool local_context) {
    // substr clips a name shorter than seven characters instead of throwing, so such a name just
    // compares unequal and passes.
    if (command.substr(0, 7) != "plugin:") return {};
    const auto& table = command_grants();
    auto it = table.find(std::string(command));
    if (it != table.end()) {
        for (const Grant& grant : it->second) {
            // A grant that does not fit is passed over, since a later one may still allow the
            // call. Every grant in the table is local, so a plugin command from a non-local
            // context ends in the refusal below.
            if (grant.local && !local_context) continue;
            for (const auto& pattern : grant.windows) {
                if (window_matches(pattern, window_label)) return {};
            }
        }
    }
    return Failure{"Command " + std::string(command) + " not allowed by ACL"};
}

}  // namespace vorlane::config
