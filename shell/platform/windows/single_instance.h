#pragma once

// One program at a time: a second start hands over to the first window and
// ends, as the GTK host's application does. Two windows on one Record store
// would each hold the other's records as stale.

#include <windows.h>

namespace nemra::windows {

class SingleInstance {
 public:
  /// Takes the named mutex of `identifier` in the user's session
  /// ("Local\<identifier>").
  explicit SingleInstance(const wchar_t* identifier);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  /// Whether another start holds the mutex already.
  bool taken_by_another() const { return another_; }

 private:
  HANDLE mutex_ = nullptr;
  bool another_ = false;
};

/// The message a second start posts to the first window of `window_class`
/// to be brought to the front.
UINT show_window_message();

/// Brings the first start's window (class `window_class`) to the front.
/// Returns false when it has no window yet (it may be showing a message).
bool bring_first_window_forward(const wchar_t* window_class);

}  // namespace nemra::windows
