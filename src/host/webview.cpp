// The web view of the window "main": the app's scheme serving the embedded page,
// the page bridge (commands in, events out), navigation rules and automation.
#include "host/host.h"

#include "core/call_text.h"
#include "core/opener_service.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <mutex>

namespace vorlane::host {
namespace {

using nlohmann::json;

// Works for both json and ordered_json. The arguments ask for one line without indentation and
// leave non-ASCII characters unescaped. The default error handler would throw on invalid UTF-8;
// this one writes the replacement character U+FFFD instead.
template <typename Json>
std::string to_json_text(const Json& value) {
    // Invalid UTF-8 inside a value (a file name, say) must not stop the answer.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool is_app_uri(const char* uri) {
    if (!uri) return false;
    const std::string text(uri);
    // The slash is part of the comparison, so the host name has to end there: a host called
    // "localhostx" does not pass, nor does the bare origin without a path. A null URI is not the
    // app's either.
    const std::string origin = std::string(kOrigin) + "/";
    return text.compare(0, origin.size(), origin) == 0;
}

// ---- Answering the page --------------------------------------------------------

std::string answer_text(const CommandResult& result) {
    // Both outcomes share one envelope: {"ok": true, "value": ...} or {"ok": false, "error":
    // "..."}. Answers to script messages and to raw-body commands use it alike, and ordered_json
    // keeps the keys in this order.
    nlohmann::ordered_json answer = result.ok() ? nlohmann::ordered_json{{"ok", true}, {"value", result.value()}}
                                                : nlohmann::ordered_json{{"ok", false}, {"error", result.error()}};
    return to_json_text(answer);
}

// A reply channel whose answer reaches the page on the main thread, whichever
// thread answers.
ReplyChannel channel(const Host& host, std::function<void(std::string)> deliver) {
    // The success and failure callbacks share one deliver function, so whatever it holds, such as
    // a pending request, lives until the last copy of the channel and its queued tasks is gone.
    // The thread id is copied, so the channel keeps no reference to the host.
    auto send = std::make_shared<std::function<void(std::string)>>(std::move(deliver));
    const std::thread::id main_thread = host.main_thread;
    return ReplyChannel(
        [send, main_thread](const nlohmann::ordered_json& value) {
            // The JSON text is built on the thread that answers; the main thread is left with the
            // delivery alone, which keeps a large result from holding up the window.
            std::string text = answer_text(CommandResult::success(value));
            on_main_thread(main_thread, [send, text] { (*send)(text); });
        },
        [send, main_thread](const std::string& error) {
            std::string text = answer_text(CommandResult::failure(error));
            on_main_thread(main_thread, [send, text] { (*send)(text); });
        });
}

// Routes one page command: host services by their "plugin:" key (grants first),
// everything else to the program's command handler, with its arguments still in
// the call's text when it came as one.
void route(Host& host, Invocation invocation, ReplyChannel reply, std::optional<std::string> call_text = std::nullopt) {
    // rfind with position 0 tests for the prefix only. "plugin:dialog|open" goes to the services,
    // while a name that merely contains "plugin:" further on goes to the program's handler.
    if (invocation.command.rfind("plugin:", 0) == 0) {
        host.services.handle(invocation, reply);
        return;
    }
    // A script message passes its whole text and leaves invocation.args unset; a raw-body command
    // passes no text, and its arguments are replaced just below.
    CallArguments arguments = call_text ? CallArguments::in_call_text(std::move(*call_text))
                                        : CallArguments(std::move(invocation.args));
    if (invocation.body) {
        // A program command's bytes came as the raw body: they join its JSON arguments.
        auto raw = raw_call_arguments(std::move(*invocation.body), invocation.headers);
        if (!raw.ok()) {
            reply.answer(CommandResult::failure(raw.error()));
            return;
        }
        arguments = std::move(raw).value();
        invocation.body.reset();
    }
    // The name is copied because it is needed again for the error after the handler has run.
    const std::string name = invocation.command;
    bool handled = false;
    if (host.command_handler) {
        // A return of true means the handler has taken the command and answers through the
        // channel, perhaps later and from another thread. Only false leads to the not-found answer
        // below, so a handler that returns false must not have answered itself.
        handled = host.command_handler(name, std::move(arguments), reply, host.state);
    }
    if (!handled) reply.answer(CommandResult::failure(command_not_found(name)));
}

// ---- Page -> native by message --------------------------------------------------

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
    Host& host = *static_cast<Host*>(data);
    JSCContext* js = jsc_value_get_context(value);
    auto respond = [](WebKitScriptMessageReply* reply, JSCContext* js, const std::string& text) {
        JSCValue* answer = jsc_value_new_string(js, text.c_str());
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
    };
    auto refuse = [&](const std::string& text) {
        respond(reply, js, answer_text(CommandResult::failure(text)));
        return TRUE;
    };
    if (!jsc_value_is_string(value)) return refuse("malformed host call");
    // Only the app's own page may call the native side.
    if (!is_app_uri(webkit_web_view_get_uri(host.view))) return refuse("host calls are only allowed from the app's page");

    char* raw = jsc_value_to_string(value);
    std::string text(raw ? raw : "");
    g_free(raw);
    // Only the call's head is read here, on the main thread: a program command's
    // arguments (a whole document, for a push) are read where the command runs.
    const std::optional<CallHead> head = read_call_head(text);
    if (!head || head->key != host.invoke_key) return refuse("host calls are only allowed from the app's page");

    // The window name is set here and not taken from the message, since the host has one window.
    Invocation invocation;
    invocation.command = head->command;
    invocation.window = "main";
    std::optional<std::string> call_text;
    if (invocation.command.rfind("plugin:", 0) == 0) {
        // Host services run here and take their (small) arguments read.
        json message = parse_call_text(text);
        if (!message.is_object()) return refuse("malformed host call");
        // A call without "args" gets an empty object, so a service can look up names without
        // testing for null first.
        invocation.args = message.contains("args") ? std::move(message["args"]) : json::object();
    } else {
        // The whole text is handed on, not a part of it. The command was copied out of the head
        // before this move.
        call_text = std::move(text);
    }

    // WebKit's reply and the script context are only lent for the duration of this callback, but a
    // command may answer after it returned. The extra references are given back by the shared
    // pointer's deleter, once no copy of the channel is left.
    webkit_script_message_reply_ref(reply);
    g_object_ref(js);
    auto holder = std::shared_ptr<WebKitScriptMessageReply>(reply, [js](WebKitScriptMessageReply* r) {
        webkit_script_message_reply_unref(r);
        g_object_unref(js);
    });
    route(host, std::move(invocation), channel(host, [holder, js, respond](std::string text) {
              respond(holder.get(), js, text);
          }),
          std::move(call_text));
    return TRUE;
}

// ---- The app's scheme: page assets and raw-body commands -----------------------

void finish(WebKitURISchemeRequest* request, const std::string& body, const char* mime, guint status,
            const std::optional<std::string>& content_security_policy = std::nullopt) {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_content_type(response, mime);
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    // Asks the web view to keep no copy, so a page from an earlier build is not shown after the
    // program was replaced. Repeated loads are served from asset_bytes instead.
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (content_security_policy) {
        soup_message_headers_append(headers, "Content-Security-Policy", content_security_policy->c_str());
    }
    // The response takes ownership of the header set, which is why it is missing from the releases
    // below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Decompresses an asset on its first request and keeps it for the life of the process. The
// returned reference stays valid after the lock is released, because entries are not erased or
// changed and a std::map does not move its nodes on insertion. If decompression throws, no entry
// is made and the next request tries again.
const std::string& asset_bytes(const config::EmbeddedFile& file) {
    static std::mutex mutex;
    static std::map<std::string, std::string, std::less<>> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(file.key);
    if (it == cache.end()) it = cache.emplace(std::string(file.key), config::AssetTable::decompress(file)).first;
    return it->second;
}

std::string read_body(WebKitURISchemeRequest* request) {
    std::string body;
    // The stream is null for a request without a body, which then counts as an empty one.
    // Otherwise the caller owns the stream and releases it below.
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return body;
    char buffer[64 * 1024];
    for (;;) {
        gssize count = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        if (count <= 0) break;
        body.append(buffer, static_cast<std::size_t>(count));
    }
    g_object_unref(stream);
    return body;
}

// Handles a command whose bytes came as the POST body, with the name in the path and the key in a
// header. It expects a path that starts with kIpcPath, which on_scheme_request has checked.
// Refusals use status 200 like ordinary answers, since the page tells them apart by "ok" in the
// JSON envelope.
void serve_command(Host& host, WebKitURISchemeRequest* request, const std::string& path) {
    auto reject = [&](const std::string& text) {
        finish(request, answer_text(CommandResult::failure(text)), "application/json", 200);
    };
    WebKitWebView* from = webkit_uri_scheme_request_get_web_view(request);
    // Two questions: whether this host's view sent the request, and whether that view currently
    // shows the app's page. The second alone would say nothing about another view that uses the
    // same web context.
    if (from != host.view || !is_app_uri(webkit_web_view_get_uri(host.view))) {
        return reject("host calls are only allowed from the app's page");
    }
    Invocation invocation;
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, headers);
        const char* name = nullptr;
        const char* value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value)) {
            std::string key(name);
            // HTTP header names ignore case, while the map does not. Lowering them makes the
            // lookup of kKeyHeader, itself in lower case, independent of how the sender wrote it.
            // If a name occurs twice, the later value replaces the earlier one.
            for (char& c : key) c = static_cast<char>(g_ascii_tolower(c));
            invocation.headers[key] = value;
        }
    }
    auto key = invocation.headers.find(kKeyHeader);
    if (key == invocation.headers.end() || key->second != host.invoke_key) {
        return reject("host calls are only allowed from the app's page");
    }
    // The key has done its work; removing it keeps it out of the headers that are passed on to
    // services and commands.
    invocation.headers.erase(key);
    // The name is escaped to fit a URL path: "/ipc/plugin%3Adialog%7Copen" loses its first five
    // characters and decodes to "plugin:dialog|open". Decoding must come before route, which looks
    // for the literal "plugin:" prefix.
    auto command = percent_decode(path.substr(std::string(kIpcPath).size()));
    if (!command) return reject("malformed host call");
    invocation.command = *command;
    invocation.body = read_body(request);
    invocation.window = "main";

    // The request is kept alive until the answer is sent, since a command may finish long after
    // this function has returned.
    g_object_ref(request);
    auto held = std::shared_ptr<WebKitURISchemeRequest>(request, [](WebKitURISchemeRequest* r) { g_object_unref(r); });
    route(host, std::move(invocation), channel(host, [held](std::string text) {
        finish(held.get(), text, "application/json", 200);
    }));
}

// Entry point for every request under the app's scheme. A POST below kIpcPath is a command; other
// requests, including a GET below that path, are looked up as page assets. Each branch must finish
// the request or arrange for it, or the page would wait for it indefinitely.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    Host& host = *static_cast<Host*>(data);
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
    // A URI that cannot be parsed leaves uri null and is treated like a foreign host: the request
    // ends with "not found".
    const bool ours = uri && g_strcmp0(g_uri_get_host(uri), "localhost") == 0;
    if (uri) g_uri_unref(uri);
    if (!ours) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const std::string path = webkit_uri_scheme_request_get_path(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method && g_strcmp0(method, "POST") == 0 && path.rfind(kIpcPath, 0) == 0) {
        serve_command(host, request, path);
        return;
    }
    const config::EmbeddedFile& file = host.context.assets.resolve(path);
    // The lambda returns a pointer so that the cached bytes are not copied on their way through
    // the result. A failure to produce them ends this one request with an error.
    const auto bytes = capture([&] { return &asset_bytes(file); });
    if (!bytes.ok()) {
        GError* failure = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, bytes.error().c_str());
        webkit_uri_scheme_request_finish_error(request, failure);
        g_error_free(failure);
        return;
    }
    const std::string mime(file.mime_type);
    // The policy governs documents; scripts and style sheets are subject to the page's.
    const bool document = mime.rfind("text/html", 0) == 0;
    finish(request, *bytes.value(), mime.c_str(), 200, document ? host.context.security.csp : std::nullopt);
}

// ---- Navigation rules -----------------------------------------------------------

// A qualifying link the user clicked goes to the system's handler instead.
void open_outside(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // The gesture test keeps a script or a redirect from launching other programs without a click.
    // A link that fails one of these tests is dropped silently, as the callers cancel the
    // navigation in either case.
    if (!uri || !webkit_navigation_action_is_user_gesture(action) || !opener_accepts(uri)) return;
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
        std::fprintf(stderr, "Failed to open link: %s\n", error ? error->message : uri);
        g_clear_error(&error);
    }
}

// Keeps the view on the app's own page. Returning TRUE means the decision was made here; FALSE
// leaves it to WebKit's default, which is also what happens to response decisions. Requests for a
// new window are ignored even when they point at the app itself.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        open_outside(webkit_navigation_policy_decision_get_navigation_action(navigation));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Blank and srcdoc documents have no address of the app's scheme but are needed for inline
        // frames, so they are let through explicitly.
        const bool blank = g_strcmp0(uri, "about:blank") == 0 || g_strcmp0(uri, "about:srcdoc") == 0;
        if (is_app_uri(uri) || blank) return FALSE;  // the default: use
        open_outside(action);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    // No second window: a qualifying link goes to the system's handler.
    open_outside(action);
    // Null tells WebKit that no view was created, so the page's window.open gets nothing to work
    // with.
    return nullptr;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A new document has no listeners yet; events emitted meanwhile wait for it.
    // From the start of a load (a reload, say) the old page is on its way out:
    // an agent's command handed to it would be lost with it, so hold events
    // from then on for the new page.
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) {
        static_cast<Host*>(data)->gate->page_reset();
    }
}

gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    std::fprintf(stderr, "The page's process ended (reason %d); reloading the page\n", static_cast<int>(reason));
    // The new load passes through on_load_changed, which resets the gate, so events emitted while
    // the page is gone are held until it listens again.
    webkit_web_view_load_uri(view, kStartUrl);
    return FALSE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    // On a double click GDK sends an extra GDK_2BUTTON_PRESS after the ordinary press; it is
    // skipped. The record keeps the button number, the position in root window coordinates and the
    // event time, which is what GTK asks for to begin a window move.
    if (event->type == GDK_BUTTON_PRESS) {
        static_cast<Host*>(data)->last_press = {event->button, static_cast<gint>(event->x_root),
                                                static_cast<gint>(event->y_root), event->time};
    }
    return FALSE;  // the page still gets the press
}

// The page closed itself. Destroying the window leads to on_window_destroy, so this way out ends
// the main loop like the others.
void on_view_close(WebKitWebView*, gpointer data) {
    Host& host = *static_cast<Host*>(data);
    if (host.window) gtk_widget_destroy(GTK_WIDGET(host.window));
}

void on_window_destroy(GtkWidget*, gpointer data) {
    Host& host = *static_cast<Host*>(data);
    // Both pointers are cleared before the loop ends, because the host lives on. emit_to_page and
    // ask_page test the view, and the destructor tests both, so none of them touches a destroyed
    // widget.
    host.window = nullptr;
    host.view = nullptr;
    gtk_main_quit();
}

// ---- Automation -----------------------------------------------------------------

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
    Host& host = *static_cast<Host*>(data);
    // The host has a single view to offer: the first request receives it and later ones get null.
    // WebKit accepts it here because it was created with "is-controlled-by-automation" set.
    if (host.view_handed_to_automation) return nullptr;
    host.view_handed_to_automation = true;
    return host.view;
}

// The context has one automation session at a time; the host keeps a weak
// pointer to it, to take its callback back when either goes.
void forget_automation_session(Host& host) {
    // The weak pointer sets the field to null when the session is destroyed first, and nothing is
    // left to undo. Otherwise the weak pointer must be removed before the field is cleared, or the
    // session's end would later write into a host that may be gone.
    if (!host.automation) return;
    g_signal_handlers_disconnect_by_data(host.automation, &host);
    g_object_remove_weak_pointer(G_OBJECT(host.automation), reinterpret_cast<gpointer*>(&host.automation));
    host.automation = nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    Host& host = *static_cast<Host*>(data);
    // The old session has to be released before the field is overwritten. Its weak pointer refers
    // to the same field and would clear the new session from it when the old one ends.
    forget_automation_session(host);
    host.automation = session;
    g_object_add_weak_pointer(G_OBJECT(session), reinterpret_cast<gpointer*>(&host.automation));
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, host.context.identity.product_name.c_str());
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), &host);
}

// Adds a script that runs before the page's own, so window.__vorlaneHost exists when the first
// page script looks for it. It is limited to the top frame and the app's origin: embedded frames
// do not receive the bridge or the key inside it.
void add_top_frame_script(WebKitUserContentManager* content, const std::string& source) {
    static const char* const allow[] = {"vorlane://localhost/*", nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

std::string app_folder(const char* base, const std::string& identifier) {
    char* path = g_build_filename(base, identifier.c_str(), nullptr);
    std::string out(path);
    g_free(path);
    return out;
}

}  // namespace

namespace {

// What became of one delivery: the number of the page's handlers that took it,
// or nothing when the page could not run it (its process gone, a new load).
using DeliveryAnswer = std::function<void(std::optional<int>)>;

// Keeps the answer callback alive on the heap while the page's handlers run; the completion
// callback takes ownership of it.
struct PendingDelivery {
    DeliveryAnswer answer;
};

// Delivers one event whose payload is already JSON text; `answer`, when given,
// hears back once the page's handlers have run.
void deliver_to_page(Host& host, const std::string& event, const std::string& payload_text,
                     DeliveryAnswer answer = {}) {
    // The values travel as named arguments of the function and are not pasted into its source, so
    // quotes or line breaks in a payload cannot change the script. A GVariant string must be valid
    // UTF-8, so the event's name is sent as JSON text from to_json_text and parsed in the page;
    // the payload is handed to the bridge as text. The call consumes the floating variant.
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "key", "s", host.invoke_key.c_str());
    g_variant_dict_insert(&dict, "event", "s", to_json_text(json(event)).c_str());
    g_variant_dict_insert(&dict, "payload", "s", payload_text.c_str());
    GVariant* arguments = g_variant_dict_end(&dict);
    static constexpr const char* body =
        "const deliver = window.__vorlaneHostDeliver;"
        "return deliver ? deliver(key, JSON.parse(event), payload) : 0;";
    // Without an answer there is nothing to keep and nothing to cancel: the data pointer and the
    // cancellable are both null, and the callback just collects the result and frees it.
    auto* pending = answer ? new PendingDelivery{std::move(answer)} : nullptr;
    webkit_web_view_call_async_javascript_function(
        host.view, body, -1, arguments, nullptr, nullptr, pending ? host.cancel_on_exit : nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Owning the pointer from the first line frees it on each path, including a cancelled
            // call, whose answer is not invoked. A null pointer is fine here.
            std::unique_ptr<PendingDelivery> pending(static_cast<PendingDelivery*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            // Cancelled: the host is going, and the answer has nobody to reach.
            const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            std::optional<int> handlers;
            // The count stays empty if the script failed or its result was no number. That keeps
            // "the page could not run it" apart from a true 0, "it ran and no handler took it".
            if (value && jsc_value_is_number(value)) handlers = jsc_value_to_int32(value);
            if (value) g_object_unref(value);
            g_clear_error(&error);
            if (pending && !cancelled) pending->answer(handlers);
        },
        pending);
}

}  // namespace

std::string event_payload_text(const nlohmann::ordered_json& payload) { return to_json_text(payload); }

void emit_to_page(Host& host, const std::string& event, std::string payload_text) {
    // With the view gone the event is dropped before it reaches the gate, since no page will come
    // to collect it.
    if (!host.view) return;
    // The gate returns the text when the event may go out now. An empty result means it was not
    // admitted for delivery, and nothing is sent from here.
    if (auto text = host.gate->admit(event, std::move(payload_text))) deliver_to_page(host, event, *text);
}

void ask_page(Host& host, const std::string& event, const std::string& payload_text,
              std::function<void(bool)> answered) {
    // Unlike emit_to_page, a question is not held for a later listener: the caller waits for a
    // reply, so it gets false at once, from within this call. Callers must therefore be ready for
    // the callback to run before ask_page returns.
    if (!host.view || !host.gate->is_listened(event)) {
        answered(false);
        return;
    }
    deliver_to_page(host, event, payload_text,
                    [answered = std::move(answered)](std::optional<int> handlers) {
                        // An empty count is treated as 0, so a failed delivery and a page whose
                        // handlers all declined both give false; a count of 2 gives true.
                        answered(handlers.value_or(0) > 0);
                    });
}

HostService event_service(Host& host) {
    HostService service;
    service.name = "event";
    service.commands["listen"] = [&host](const Invocation& call, ReplyChannel reply) {
        const std::string event = args::read_string(call.args, call.short_name(), "event");
        reply.answer(CommandResult::success());
        // Events that waited for this listener follow its registration, in order.
        for (const auto& payload_text : host.gate->listened(event)) deliver_to_page(host, event, payload_text);
    };
    // The page's bridge sends this when its last handler for the event went:
    // from then on the event waits for a new listener (a close request closes
    // the window at once) instead of going to a page that drops it.
    service.commands["unlisten"] = [&host](const Invocation& call, ReplyChannel reply) {
        const std::string event = args::read_string(call.args, call.short_name(), "event");
        // The gate changes before the answer goes out, so once the page hears back, ask_page
        // already reports this event as having no listener.
        host.gate->unlistened(event);
        reply.answer(CommandResult::success());
    };
    return service;
}

// Construction order matters here. The web context needs its scheme handler and the content
// manager its message handler and scripts before the page is loaded, and context, content manager
// and policies can be given to the view only while it is being created. The view's signals are
// connected before the load starts, so the first page already passes through the navigation rules
// and the gate.
void create_main_window(Host& host) {
    const config::WindowConfig& config = host.context.main_window();
    const std::string& identifier = host.context.identity.identifier;

    // Local storage and IndexedDB persist under the user's data folder, keyed by
    // the stable origin vorlane://localhost.
    const std::string data = app_folder(g_get_user_data_dir(), identifier);
    const std::string cache = app_folder(g_get_user_cache_dir(), identifier);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    host.web_context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);

    webkit_web_context_register_uri_scheme(host.web_context, kScheme, on_scheme_request, &host, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(host.web_context);
    // Treated as secure, the scheme's pages are not blocked as mixed content and may use features
    // reserved for secure origins. The CORS registration below lets the page send cross-origin
    // style requests to it, which the command endpoint is reached with.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    const bool automation = host.options.automation;
    webkit_web_context_set_automation_allowed(host.web_context, automation);
    if (automation) g_signal_connect(host.web_context, "automation-started", G_CALLBACK(on_automation_started), &host);

    host.content = webkit_user_content_manager_new();
    // The signal is connected before the handler is registered, so no message can arrive without a
    // receiver. The detail after "::" must equal the name registered below.
    g_signal_connect(host.content, "script-message-with-reply-received::vorlane", G_CALLBACK(on_script_message),
                     &host);
    webkit_user_content_manager_register_script_message_handler_with_reply(host.content, "vorlane", nullptr);
    // The bridge goes in ahead of the services' scripts, so that those can use it: scripts run in
    // the order they were added.
    add_top_frame_script(host.content, bridge_script(host.invoke_key));
    for (const auto& script : host.services.init_scripts()) add_top_frame_script(host.content, script);

    WebKitSettings* settings = webkit_settings_new();
    g_object_set(settings, "enable-write-console-messages-to-stdout", host.options.page_console ? TRUE : FALSE,
                 "javascript-can-open-windows-automatically",
                 FALSE, "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
                 nullptr);
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

    host.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.web_context,
                                             "user-content-manager", host.content, "settings", settings,
                                             "website-policies", policies, "is-controlled-by-automation",
                                             automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(policies);

    g_signal_connect(host.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(host.view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(host.view, "load-changed", G_CALLBACK(on_load_changed), &host);
    g_signal_connect(host.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
    g_signal_connect(host.view, "button-press-event", G_CALLBACK(on_button_press), &host);
    g_signal_connect(host.view, "close", G_CALLBACK(on_view_close), &host);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    host.window = GTK_WINDOW(window);
    gtk_window_set_title(host.window, config.title.c_str());
    gtk_window_set_default_size(host.window, config.width, config.height);
    GdkGeometry limits{};
    limits.min_width = config.min_width;
    limits.min_height = config.min_height;
    gtk_window_set_geometry_hints(host.window, nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(host.window, config.resizable);

    const config::WindowIcon icon = host.context.default_window_icon;
    // Without pixels or with an empty size the window keeps the toolkit's default icon. The data
    // is four bytes per pixel in rows without padding: 32 by 32 gives 4096 bytes and a row length
    // of 128.
    if (icon.rgba && icon.width > 0 && icon.height > 0) {
        // The bytes are wrapped, not copied, so the icon's pixels must stay in memory as long as
        // the pixbuf is used by the window.
        GBytes* pixels = g_bytes_new_static(icon.rgba, static_cast<gsize>(icon.width) * icon.height * 4);
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                      icon.width * 4);
        gtk_window_set_default_icon(pixbuf);
        gtk_window_set_icon(host.window, pixbuf);
        g_object_unref(pixbuf);
        g_bytes_unref(pixels);
    }

    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(host.view));
    gtk_container_add(GTK_CONTAINER(window), overlay);
    install_window_chrome(host, overlay);

    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), &host);

    // The configured address is relative to the origin and has no leading slash: "index.html"
    // becomes the same address as kStartUrl.
    const std::string start = std::string(kOrigin) + "/" + config.url;
    webkit_web_view_load_uri(host.view, start.c_str());
    gtk_widget_show_all(window);
    // The keyboard focus goes to the page, so typing works at once without a click into it.
    gtk_widget_grab_focus(GTK_WIDGET(host.view));
}

Host::~Host() {
    // The callbacks were given this host: none may run once it is gone. The
    // scheme handler cannot be taken back; it answers requests of this context's
    // web views, and the one view goes with the window below.
    forget_automation_session(*this);
    // A timer left running would fire later with a pointer to the destroyed host.
    if (close_answer_timer != 0) g_source_remove(close_answer_timer);
    // Deliveries still under way now finish as cancelled. Their callbacks run after this
    // destructor, free their own state and skip the answer, which may refer to the host.
    g_cancellable_cancel(cancel_on_exit);
    g_object_unref(cancel_on_exit);
    if (view) g_signal_handlers_disconnect_by_data(view, this);
    if (content) g_signal_handlers_disconnect_by_data(content, this);
    if (web_context) g_signal_handlers_disconnect_by_data(web_context, this);
    if (window) {
        // The handlers must go before the window does. Otherwise destroying it would call
        // on_window_destroy, which writes into this half-destroyed host and asks a main loop to
        // quit.
        g_signal_handlers_disconnect_by_data(window, this);
        gtk_widget_destroy(GTK_WIDGET(window));
    }
}

}  // namespace vorlane::host
