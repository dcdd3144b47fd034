#pragma once

// Test build only: lets the application tests see and answer the file
// chooser that WebKit opens for an <input type=file>, as a user would.

#include <functional>
#include <string>

namespace nemra::gtk {

/// A JSON array describing every visible file chooser dialog, newest first:
/// [{"title":…,"modal":true|false}].
std::string open_file_choosers_json();

/// Answers the newest visible file chooser dialog. With a `path`, selects
/// that file in the dialog and, once the dialog reports it selected, accepts
/// it (its Open button); with an empty path, cancels the dialog. `done` runs
/// once, on the main loop, with the empty text on success or the reason the
/// dialog could not be answered (none open, the file never selected).
void answer_file_chooser(const std::string& path, std::function<void(const std::string& error)> done);

}  // namespace nemra::gtk
