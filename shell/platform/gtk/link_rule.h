#pragma once

// The rule that sends outside links to the desktop's default programs.

#include <webkit2/webkit2.h>

#include <string_view>

namespace nemra::gtk {

/// The link-rule script, embedded at build time from link_rule.js.
extern const std::string_view kLinkRuleScript;

/// Injects the link rule into every frame of every document at document
/// start (in its own script world); it asks only for trusted clicks made
/// while the page holds a user activation, once per click. Answers each open
/// request once: a message that is a string and passes
/// nemra::allowed_outside_url() is handed to the desktop's default handler
/// without waiting, and the answer (the empty text) comes once the handler
/// has started; a refused message is answered "refused", a failed launch
/// with the launcher's error message. The rule tells the page of either
/// with a "nemra:open-failed" event on the link.
void install_link_rule(WebKitUserContentManager* content);

}  // namespace nemra::gtk
