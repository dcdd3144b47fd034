#pragma once

// The Record store as the host object the page reaches through WebView2's
// synchronous proxy (chrome.webview.hostObjects.sync.NemraRecordStore): an
// IDispatch whose methods take strings and answer the JSON text of
// nemra::call_store, so every write is on disk when the page's call returns.

#include <windows.h>
#include <oaidl.h>

#include "com_ptr.h"
#include "store_calls.h"

namespace nemra::windows {

/// The object over `host`, which must outlive every reference the runtime
/// keeps (the host removes the object before the store is closed).
ComPtr<IDispatch> make_store_object(StoreHost& host);

}  // namespace nemra::windows
