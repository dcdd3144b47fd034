/*
 * Uses a named mutex in the user's session to tell a second start of the program from the first,
 * and lets a second start give the foreground and a show request to the first start's window.
 */
#include "single_instance.h"

#include <string>

namespace nemra::windows {

SingleInstance::SingleInstance(const wchar_t* identifier) {
  const std::wstring name = std::wstring(L"Local\\") + identifier;
  mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
  // GetLastError is read right after CreateMutexW, which still returns a handle when the mutex
  // already exists; a failed create counts as no other start.
  another_ = mutex_ && GetLastError() == ERROR_ALREADY_EXISTS;
}

SingleInstance::~SingleInstance() {
  if (mutex_) CloseHandle(mutex_);
}

UINT show_window_message() {
  static const UINT message = RegisterWindowMessageW(L"vav.ozudivid.aviva2.show-window");
  return message;
}

bool bring_first_window_forward(const wchar_t* window_class) {
  HWND first = FindWindowW(window_class, nullptr);
  if (!first) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(first, &process);
  // Windows lets only the foreground process give the foreground away.
  AllowSetForegroundWindow(process);
  return PostMessageW(first, show_window_message(), 0, 0) != FALSE;
}

}  // namespace nemra::windows
