/*
 * Connects a view's decide-policy and create signals to a fixed policy. Navigation actions are
 * judged by judge_navigation() against a copy of the configured scheme and host, and new-window
 * actions are ignored. Every other decision type is left to WebKit. The copied origin is allocated
 * once per view and freed by free_origin when the decide-policy handler is disconnected.
 */
#include "navigation_policy.h"

#include <string>

#include "navigation_rules.h"

namespace nemra::gtk {
namespace {

// Owned copies, because the handler runs long after install_navigation_policy() returns and must
// not depend on how long the config's strings live.
struct Origin {
  std::string scheme;
  std::string host;
};

void decide_navigation(WebKitNavigationPolicyDecision* decision, const Origin& origin) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  auto* generic = WEBKIT_POLICY_DECISION(decision);
  // A missing action, request or URI is refused instead of passed to the rule.
  switch (uri ? judge_navigation(uri, origin.scheme, origin.host) : NavigationVerdict::kRefuse) {
    case NavigationVerdict::kAllow:
      webkit_policy_decision_use(generic);
      return;
    case NavigationVerdict::kDownload:
      webkit_policy_decision_download(generic);
      return;
    case NavigationVerdict::kRefuse:
      webkit_policy_decision_ignore(generic);
      return;
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const auto* origin = static_cast<const Origin*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      decide_navigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision), *origin);
      // TRUE tells WebKit the decision is handled; each handled branch has already called use,
      // download or ignore on it.
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      // FALSE leaves response and other decisions to WebKit's default handling.
      return FALSE;
  }
}

// A second safeguard: should a new-window request slip past the policy,
// answering "create" without a view refuses it.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void free_origin(gpointer data, GClosure*) { delete static_cast<Origin*>(data); }

}  // namespace

void install_navigation_policy(WebKitWebView* view, const platform::HostConfig& config) {
  auto* origin = new Origin{std::string(config.scheme), std::string(config.host)};
  // free_origin is the closure's destroy notify, so the origin lives exactly as long as this
  // connection.
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), origin, free_origin,
                        GConnectFlags(0));
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace nemra::gtk
