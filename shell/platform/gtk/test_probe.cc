/*
 * Connects the running program to a test driver over a Unix socket named by NEMRA_TEST_SOCKET and
 * serves it line by line. Each incoming line, "id op base64-argument", is decoded by dispatch()
 * and handled by an op_ function. That function answers with one JSON line carrying the same id:
 * immediately for most ops, later from a callback for eval and choose. Unprompted event lines
 * (hello, load, policy, context menu, activation, observer messages) share the same output stream.
 * All state lives in the single Probe, which attach() fills before any of this runs.
 */
#include "test_probe.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gobject_ptr.h"
#include "test_file_chooser.h"

namespace nemra::gtk {
namespace {

// Reports every Content-Security-Policy violation of every frame, and every
// button release the top frame receives, from a world of its own: page
// scripts cannot stop it, and the tests need not run script in the page
// while a click is under way (a script run from outside in the middle of a
// click takes the page's user activation away).
constexpr const char* kObserverWorld = "nemra-test";
// The listeners are added in the capture phase on window, so they run before listeners further
// down the tree. Each message is already a JSON event line, which on_observed forwards unchanged.
constexpr const char* kObserverScript =
    "(function () {"
    " var channel = window.webkit.messageHandlers.nemraTestObserver;"
    " window.addEventListener('securitypolicyviolation', function (event) {"
    "  channel.postMessage(JSON.stringify({ event: 'policy-violation', violation: {"
    "   directive: event.effectiveDirective, blocked: event.blockedURI,"
    "   sample: event.sample, uri: event.documentURI } }));"
    " }, true);"
    " if (window.top === window) window.addEventListener('mouseup', function (event) {"
    "  channel.postMessage(JSON.stringify({ event: 'mouseup', button: event.button }));"
    " }, true);"
    "})();";

// Logs the page's load moment as wall-clock milliseconds with one decimal, for example "NEMRA-LOAD
// 1250.3" for a time origin of 1000.0 plus 250.27 ms. add_bench_beacon sends console output to
// stdout so the line can be read there.
constexpr const char* kBeaconScript =
    "addEventListener('load', function () {"
    " console.log('NEMRA-LOAD ' + (performance.timeOrigin + performance.now()).toFixed(1)); });";

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Everything the probe touches; one per process, alive until the loop ends.
struct Probe {
  // The main window. It is searched for notices, measured by op_window and closed by the close op.
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // Null when no socket was given or the connection failed; send_line then sends nothing.
  GObjectPtr<GSocketConnection> connection;
  GObjectPtr<GDataInputStream> input;
};

// A function-local static, built on first use and kept until the process ends.
Probe& probe() {
  static Probe instance;
  return instance;
}

// Writes synchronously and ignores any write error. The trailing newline frames the message for
// the reader on the other side.
void send_line(const std::string& line) {
  if (!probe().connection) return;
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(probe().connection.get()));
  const std::string text = line + "\n";
  g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr);
}

// `json` must already be valid JSON. The id is inserted unquoted, which is why dispatch() accepts
// only all-digit ids.
void reply_value(const std::string& id, const std::string& json) {
  send_line("{\"id\":" + id + ",\"ok\":true,\"value\":" + json + "}");
}

void reply_error(const std::string& id, std::string_view message) {
  send_line("{\"id\":" + id + ",\"ok\":false,\"error\":" + json_string(message) + "}");
}

// ---- eval -------------------------------------------------------------------

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes ownership of the id string that op_eval allocated for this call.
  std::unique_ptr<std::string> id(static_cast<std::string*>(data));
  GErrorSlot error;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, error.out());
  // The reply falls back to "no value" when the engine gave neither a value nor an error.
  if (!value) {
    reply_error(*id, error ? error.message() : "no value");
    return;
  }
  auto held = adopt(value);
  // A value with no JSON form is reported as null.
  GCharPtr json(jsc_value_to_json(value, 0));
  reply_value(*id, json ? json.get() : "null");
}

// `body` is the body of an async function with no arguments, run in the page's own script world.
// Its returned value, awaited if it is a promise, becomes the reply.
void op_eval(const std::string& id, const std::string& body) {
  webkit_web_view_call_async_javascript_function(probe().view, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_evaluated, new std::string(id));
}

// ---- click ------------------------------------------------------------------

struct ClickRequest {
  // Coordinates relative to the view; button 1 (the primary button) unless the modifiers name
  // another.
  double x = 0, y = 0;
  guint state = 0;
  guint button = 1;
};

// Parses "x y [modifiers]". For example, "10 20 ctrl,right" gives x 10, y 20, the control mask and
// button 3. Empty parts, such as one after a trailing comma, are skipped. An unknown word, or
// missing coordinates, rejects the whole click.
bool parse_click(const std::string& text, ClickRequest& click) {
  std::istringstream in(text);
  std::string modifiers;
  if (!(in >> click.x >> click.y)) return false;
  in >> modifiers;
  std::istringstream parts(modifiers);
  // For "meta", both the meta and super masks are set.
  for (std::string part; std::getline(parts, part, ',');) {
    if (part == "ctrl") click.state |= GDK_CONTROL_MASK;
    else if (part == "shift") click.state |= GDK_SHIFT_MASK;
    else if (part == "alt") click.state |= GDK_MOD1_MASK;
    else if (part == "meta") click.state |= GDK_META_MASK | GDK_SUPER_MASK;
    else if (part == "middle") click.button = 2;
    else if (part == "right") click.button = 3;
    else if (!part.empty()) return false;
  }
  return true;
}

// Delivers the event straight to GTK with gtk_main_do_event, without the windowing system's queue.
// The event holds a reference to `target`, which gdk_event_free() releases.
void send_button(GdkEventType type, const ClickRequest& click, GdkWindow* target, double x, double y) {
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(target));
  // Event times are in milliseconds, cut to 32 bits.
  event->button.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
  event->button.x = x;
  event->button.y = y;
  int root_x = 0, root_y = 0;
  // The root position is computed from the coordinates truncated to whole pixels.
  gdk_window_get_root_coords(target, static_cast<int>(x), static_cast<int>(y), &root_x, &root_y);
  event->button.x_root = root_x;
  event->button.y_root = root_y;
  event->button.button = click.button;
  event->button.state = click.state;
  // A release carries the mask of the button being released, as the pressed button's state.
  if (type == GDK_BUTTON_RELEASE) {
    event->button.state |= click.button == 1 ? GDK_BUTTON1_MASK : click.button == 2 ? GDK_BUTTON2_MASK : GDK_BUTTON3_MASK;
  }
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
  // The event is attributed to the default seat's pointer device.
  gdk_event_set_device(event, gdk_seat_get_pointer(seat));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// The pointer moves to the spot first, so the page sees it arrive before the press. Unlike a
// button event, the root coordinates here are the window coordinates.
void send_motion(const ClickRequest& click, GdkWindow* target, double x, double y) {
  GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
  event->motion.window = GDK_WINDOW(g_object_ref(target));
  event->motion.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
  event->motion.x = x;
  event->motion.y = y;
  event->motion.x_root = x;
  event->motion.y_root = y;
  event->motion.state = click.state;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
  gdk_event_set_device(event, gdk_seat_get_pointer(seat));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// The reply "true" means only that the three events were delivered. What the page did with them is
// reported separately, for example by the observer's mouseup line.
void op_click(const std::string& id, const std::string& argument) {
  ClickRequest click;
  if (!parse_click(argument, click)) {
    reply_error(id, "bad click: " + argument);
    return;
  }
  GtkWidget* widget = GTK_WIDGET(probe().view);
  GdkWindow* target = gtk_widget_get_window(widget);
  if (!target) {
    reply_error(id, "view not realised");
    return;
  }
  double x = click.x, y = click.y;
  // A view without a GdkWindow of its own draws into its parent's window, so the point is moved by
  // the view's allocation. For example, an allocation at (0, 40) turns click 10 20 into 10 60.
  if (!gtk_widget_get_has_window(widget)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    x += allocation.x;
    y += allocation.y;
  }
  send_motion(click, target, x, y);
  send_button(GDK_BUTTON_PRESS, click, target, x, y);
  send_button(GDK_BUTTON_RELEASE, click, target, x, y);
  reply_value(id, "true");
}

// ---- dialogs ----------------------------------------------------------------

std::vector<GtkMessageDialog*> open_dialogs() {
  // Every visible message dialog counts here, script dialogs included, newest first.
  std::vector<GtkMessageDialog*> dialogs;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      dialogs.push_back(GTK_MESSAGE_DIALOG(item->data));
    }
  }
  g_list_free(toplevels);
  return dialogs;
}

// g_object_get returns a copy of the string. It is copied into the std::string before `held` frees
// it.
std::string string_property(gpointer object, const char* name) {
  gchar* value = nullptr;
  g_object_get(object, name, &value, nullptr);
  GCharPtr held(value);
  return value ? value : "";
}

// The labels of a dialog's buttons for `responses`, in that order; a
// response without a button is left out.
std::string button_labels(GtkDialog* dialog, std::initializer_list<gint> responses) {
  // Each button must be a GtkButton; a missing label is given as the empty string.
  std::string json = "[";
  for (gint response : responses) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    if (!button || !GTK_IS_BUTTON(button)) continue;
    const char* label = gtk_button_get_label(GTK_BUTTON(button));
    if (json.size() > 1) json += ",";
    json += json_string(label ? label : "");
  }
  return json + "]";
}

// Buttons are listed Cancel first, then OK, whatever their order on screen.
void op_dialogs(const std::string& id) {
  std::string json = "[";
  for (GtkMessageDialog* dialog : open_dialogs()) {
    if (json.size() > 1) json += ",";
    const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
    json += "{\"title\":" + json_string(title ? title : "") + ",\"text\":" +
            json_string(string_property(dialog, "text")) + ",\"secondary\":" +
            json_string(string_property(dialog, "secondary-text")) + ",\"modal\":" +
            (gtk_window_get_modal(GTK_WINDOW(dialog)) ? "true" : "false") + ",\"buttons\":" +
            button_labels(GTK_DIALOG(dialog), {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK}) + "}";
  }
  reply_value(id, json + "]");
}

// ---- notices ----------------------------------------------------------------

void find_info_bars(GtkWidget* widget, std::vector<GtkInfoBar*>& found) {
  // Walks the whole widget tree, hidden parts included, and keeps looking inside info bars for
  // further bars.
  if (GTK_IS_INFO_BAR(widget)) found.push_back(GTK_INFO_BAR(widget));
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* item = children; item; item = item->next) find_info_bars(GTK_WIDGET(item->data), found);
  g_list_free(children);
}

// A hidden widget hides its whole subtree. A button ends the descent, so its inner label is not
// counted as text, and a button without a text label is left out.
void collect_texts(GtkWidget* widget, std::vector<std::string>& labels, std::vector<GtkButton*>& buttons) {
  if (!gtk_widget_get_visible(widget)) return;
  if (GTK_IS_BUTTON(widget)) {
    const char* label = gtk_button_get_label(GTK_BUTTON(widget));
    if (label) buttons.push_back(GTK_BUTTON(widget));
    return;
  }
  if (GTK_IS_LABEL(widget)) labels.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* item = children; item; item = item->next) collect_texts(GTK_WIDGET(item->data), labels, buttons);
  g_list_free(children);
}

// Only the bar's own visible flag is checked here.
std::vector<GtkInfoBar*> shown_info_bars() {
  std::vector<GtkInfoBar*> bars;
  find_info_bars(GTK_WIDGET(probe().window), bars);
  std::vector<GtkInfoBar*> shown;
  for (GtkInfoBar* bar : bars) {
    if (gtk_widget_get_visible(GTK_WIDGET(bar))) shown.push_back(bar);
  }
  return shown;
}

const char* message_type_name(GtkMessageType type) {
  switch (type) {
    case GTK_MESSAGE_INFO: return "info";
    case GTK_MESSAGE_WARNING: return "warning";
    case GTK_MESSAGE_QUESTION: return "question";
    case GTK_MESSAGE_ERROR: return "error";
    default: return "other";
  }
}

// A notice's labels are joined with newlines, in tree order. Its height is the bar's current
// allocation in pixels.
void op_notices(const std::string& id) {
  std::string json = "[";
  for (GtkInfoBar* bar : shown_info_bars()) {
    std::vector<std::string> labels;
    std::vector<GtkButton*> buttons;
    collect_texts(GTK_WIDGET(bar), labels, buttons);
    if (json.size() > 1) json += ",";
    std::string text, names;
    for (const std::string& label : labels) {
      if (!text.empty()) text += "\n";
      text += label;
    }
    for (GtkButton* button : buttons) {
      if (!names.empty()) names += ",";
      names += json_string(gtk_button_get_label(button));
    }
    GtkAllocation box;
    gtk_widget_get_allocation(GTK_WIDGET(bar), &box);
    json += "{\"type\":" + json_string(message_type_name(gtk_info_bar_get_message_type(bar))) +
            ",\"text\":" + json_string(text) + ",\"buttons\":[" + names + "],\"height\":" +
            std::to_string(box.height) + "}";
  }
  reply_value(id, json + "]");
}

// Presses the button labelled `label` of the newest notice, as a click would.
void op_notice_button(const std::string& id, const std::string& label) {
  // Presses the first button with that label, searching the bars in tree order and their buttons
  // in turn. collect_texts keeps only buttons that have a label, so the comparison never sees a
  // null.
  for (GtkInfoBar* bar : shown_info_bars()) {
    std::vector<std::string> labels;
    std::vector<GtkButton*> buttons;
    collect_texts(GTK_WIDGET(bar), labels, buttons);
    for (GtkButton* button : buttons) {
      if (label == gtk_button_get_label(button)) {
        gtk_button_clicked(button);
        reply_value(id, "true");
        return;
      }
    }
  }
  reply_error(id, "no notice button labelled " + label);
}

// Any answer other than "ok" is treated as Cancel.
void op_answer(const std::string& id, const std::string& answer) {
  const std::vector<GtkMessageDialog*> dialogs = open_dialogs();
  if (dialogs.empty()) {
    reply_error(id, "no dialog open");
    return;
  }
  const gint response = answer == "ok" ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL;
  // gtk_window_list_toplevels() lists the newest first.
  gtk_dialog_response(GTK_DIALOG(dialogs.front()), response);
  reply_value(id, "true");
}

// ---- window -----------------------------------------------------------------

void op_window(const std::string& id) {
  // iconSizes gives the width of each default icon. visibleWindows counts every visible top-level
  // window, dialogs and choosers included.
  GtkWindow* window = probe().window;
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  const char* title = gtk_window_get_title(window);
  const char* uri = webkit_web_view_get_uri(probe().view);
  GList* icons = gtk_window_get_default_icon_list();
  std::string sizes;
  for (GList* item = icons; item; item = item->next) {
    if (!sizes.empty()) sizes += ",";
    sizes += std::to_string(gdk_pixbuf_get_width(GDK_PIXBUF(item->data)));
  }
  g_list_free(icons);
  GList* toplevels = gtk_window_list_toplevels();
  int visible = 0;
  for (GList* item = toplevels; item; item = item->next) visible += gtk_widget_get_visible(GTK_WIDGET(item->data)) ? 1 : 0;
  g_list_free(toplevels);
  reply_value(id, "{\"title\":" + json_string(title ? title : "") + ",\"width\":" + std::to_string(width) +
                      ",\"height\":" + std::to_string(height) + ",\"uri\":" + json_string(uri ? uri : "") +
                      ",\"resizable\":" + (gtk_window_get_resizable(window) ? "true" : "false") +
                      ",\"decorated\":" + (gtk_window_get_decorated(window) ? "true" : "false") +
                      ",\"iconSizes\":[" + sizes + "],\"visibleWindows\":" + std::to_string(visible) + "}");
}

// ---- dispatch ---------------------------------------------------------------

void dispatch(const std::string& line) {
  // The argument travels as base64 because the line is split at whitespace. For example, "3
  // dialogs" has no argument and gives the empty string.
  std::istringstream in(line);
  std::string id, op, encoded;
  in >> id >> op >> encoded;
  // A line with no id or a non-numeric id is dropped without any reply, since a reply could not
  // name it as valid JSON.
  if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) return;
  std::string argument;
  if (!encoded.empty()) {
    gsize length = 0;
    // The decoded bytes are kept with their length, so an argument may contain NUL bytes.
    GCharPtr bytes(reinterpret_cast<gchar*>(g_base64_decode(encoded.c_str(), &length)));
    argument.assign(bytes.get(), length);
  }

  // Most branches reply before returning. eval and choose reply later from their callbacks, so
  // replies may come back out of order.
  if (op == "eval") op_eval(id, argument);
  else if (op == "click") op_click(id, argument);
  else if (op == "dialogs") op_dialogs(id);
  else if (op == "answer") op_answer(id, argument);
  else if (op == "window") op_window(id);
  else if (op == "choosers") reply_value(id, open_file_choosers_json());
  else if (op == "notices") op_notices(id);
  else if (op == "notice-button") op_notice_button(id, argument);
  else if (op == "choose") {
    // The id is captured by value, because the answer can come after dispatch() has returned.
    answer_file_chooser(argument, [id](const std::string& error) {
      if (error.empty()) reply_value(id, "true");
      else reply_error(id, error);
    });
  }
  else if (op == "load") {
    // "true" acknowledges only that the load was started. Its progress arrives as load-started,
    // load and load-failed events.
    webkit_web_view_load_uri(probe().view, argument.c_str());
    reply_value(id, "true");
  } else if (op == "download") {
    // What the engine's own menu would start for a link: the host decides.
    g_object_unref(webkit_web_view_download_uri(probe().view, argument.c_str()));
    // The download object is released at once, and its progress is not followed here.
    reply_value(id, "true");
  } else if (op == "close") {
    // The reply is written before the close, so the test has it whatever the close then sets off.
    reply_value(id, "true");
    gtk_window_close(probe().window);
  } else {
    reply_error(id, "unknown op: " + op);
  }
}

// Declared ahead of on_line, which calls it to keep the read loop going.
void read_next_line();

// Each line is dispatched before the next read is requested, so commands start strictly in order.
void on_line(GObject* source, GAsyncResult* result, gpointer) {
  gsize length = 0;
  GCharPtr line(g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result, &length, nullptr));
  // Once the stream ends or fails, no further read is made, and the probe stops taking commands.
  if (!line) return;  // the test side hung up
  dispatch(line.get());
  read_next_line();
}

void read_next_line() {
  // No cancellable: the read stays pending for as long as the connection is open.
  g_data_input_stream_read_line_async(probe().input.get(), G_PRIORITY_DEFAULT, nullptr, on_line, nullptr);
}

// Only the start and finish of a load are reported; the other load events are ignored.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED) {
    const char* uri = webkit_web_view_get_uri(view);
    send_line("{\"event\":\"load-started\",\"uri\":" + json_string(uri ? uri : "") + "}");
    return;
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  const char* title = webkit_web_view_get_title(view);
  send_line("{\"event\":\"load\",\"uri\":" + json_string(uri ? uri : "") + ",\"title\":" +
            json_string(title ? title : "") + "}");
}

// Emission hooks run whichever handler decides, so the tests learn that a
// navigation reached the policy even when the policy refuses it.
gboolean on_policy_emitted(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  // The expected parameters are the view, the decision and the decision type; anything shorter is
  // let through untouched. Returning TRUE keeps the hook installed.
  if (count < 3) return TRUE;
  auto* decision = WEBKIT_POLICY_DECISION(g_value_get_object(&values[1]));
  const auto type = static_cast<WebKitPolicyDecisionType>(g_value_get_enum(&values[2]));
  // Only navigation and new-window decisions carry a navigation action, so response decisions are
  // skipped.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return TRUE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const char* kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? "new-window" : "navigation";
  send_line(std::string("{\"event\":\"policy\",\"kind\":\"") + kind + "\",\"uri\":" + json_string(uri ? uri : "") +
            "}");
  return TRUE;
}

// Returning FALSE lets the view's other handlers deal with the failure as well.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  send_line("{\"event\":\"load-failed\",\"uri\":" + json_string(uri ? uri : "") + ",\"error\":" +
            json_string(error ? error->message : "") + "}");
  return FALSE;
}

// Adds the load beacon to the top frame, at document start, and lets console messages reach
// stdout.
void add_bench_beacon(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  WebKitUserScript* script = webkit_user_script_new(kBeaconScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Forwards the observer's messages, which are JSON event lines already.
void on_observed(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer) {
  // Anything other than a string is dropped.
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!value || !jsc_value_is_string(value)) return;
  GCharPtr json(jsc_value_to_string(value));
  if (json) send_line(json.get());
}

// The message handler exists only in the observer's world, so page scripts in the default world
// have no such channel. The signal is connected before the handler is registered, so no message is
// missed.
void add_observer(WebKitWebView* view) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(content, "script-message-received::nemraTestObserver", G_CALLBACK(on_observed), nullptr);
  webkit_user_content_manager_register_script_message_handler_in_world(content, "nemraTestObserver", kObserverWorld);
  WebKitUserScript* script = webkit_user_script_new_for_world(kObserverScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                              kObserverWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// The benchmark's own instrumentation (script marks, timing), run before
// any script of every page exactly as a browser's init script would be.
void add_start_script(WebKitWebView* view, const char* path) {
  // A file that cannot be read is skipped without a report, and the page runs without it.
  gchar* source = nullptr;
  if (!g_file_get_contents(path, &source, nullptr, nullptr)) return;
  GCharPtr held(source);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Connects synchronously, so attach() blocks until the socket answers or fails. On failure,
// nothing of the probe's state changes.
bool connect_channel(const char* socket_path) {
  auto client = adopt(g_socket_client_new());
  auto address = adopt(g_unix_socket_address_new(socket_path));
  GSocketConnection* connection =
      g_socket_client_connect(client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, nullptr);
  if (!connection) return false;
  probe().connection = adopt(connection);
  probe().input = adopt(g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection))));
  return true;
}

// The context menu as the window would show it, by the stock actions' names
// ("separator" for one); it is then not shown, so no popup holds the
// pointer while a test goes on.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // The enum class is referenced so that each stock action's nick can be looked up. Returning TRUE
  // keeps the menu from being shown.
  GEnumClass* actions = G_ENUM_CLASS(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
  std::string items;
  for (GList* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
    std::string name = "separator";
    if (!webkit_context_menu_item_is_separator(item)) {
      GEnumValue* value = g_enum_get_value(actions, webkit_context_menu_item_get_stock_action(item));
      name = value ? value->value_nick : "unknown";
    }
    if (!items.empty()) items += ',';
    items += json_string(name);
  }
  g_type_class_unref(actions);
  send_line("{\"event\":\"context-menu\",\"items\":[" + items + "]}");
  return TRUE;
}

// Every activation after the one that built the window comes from a second
// launch of the program.
void on_activated(GApplication*, gpointer) { send_line("{\"event\":\"activate\"}"); }

}  // namespace

// Two hooks work without a socket: the bench beacon and the start script. Every event hook and the
// command loop need the connection. "hello" is sent only after all hooks are in place, and reading
// starts last, so no command can arrive before the probe can answer it.
void TestProbe::attach(GtkWindow* window, WebKitWebView* view, WebKitWebContext*) {
  probe().window = window;
  probe().view = view;
  // Only the presence of the variable matters, not its value.
  if (g_getenv("NEMRA_TEST_BENCH_BEACON")) add_bench_beacon(view);
  if (const char* start_script = g_getenv("NEMRA_TEST_START_SCRIPT")) add_start_script(view, start_script);
  const char* socket_path = g_getenv("NEMRA_TEST_SOCKET");
  // Without a socket, or when the connection fails, the probe stays silent and no signals are
  // connected.
  if (!socket_path || !connect_channel(socket_path)) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect_after(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  add_observer(view);
  if (GApplication* application = g_application_get_default()) {
    g_signal_connect(application, "activate", G_CALLBACK(on_activated), nullptr);
  }
  // An emission hook applies to the signal on every web view, not only this one, and it runs
  // whichever handler decides.
  g_signal_add_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0, on_policy_emitted, nullptr,
                             nullptr);
  // The pid lets the test side tell this process apart.
  send_line("{\"event\":\"hello\",\"pid\":" + std::to_string(getpid()) + "}");
  // Starts the read loop that on_line keeps going.
  read_next_line();
}

}  // namespace nemra::gtk
