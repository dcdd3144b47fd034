#pragma once

// The messages between the host and the store's web-process extension.

namespace nemra::gtk {

/// Sent by the host at the program's end, once the page's writes are in:
/// the extension folds the log into the store file, closes it and answers
/// with a message of the same name.
inline constexpr const char* kCloseStoreMessage = "nemra.close-store";

}  // namespace nemra::gtk
