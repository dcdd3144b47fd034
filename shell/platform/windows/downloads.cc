/*
 * Accepts a download only when the navigation rules judge its address a download, and then chooses
 * the file itself. A name in the user's Downloads folder is reserved by creating an empty file,
 * and the runtime is told to write there and to show none of its own UI. A state handler later
 * reports the outcome to the notice, or deletes the file when the download is interrupted.
 * handle_downloads registers on_download for DownloadStarting, and reserve is the callback that
 * reserve_download_name calls for each candidate name. Every early exit cancels the download, so
 * the runtime only ever writes to a path the host has chosen.
 */
#include "downloads.h"

#include <knownfolders.h>

#include <string>

#include "com_handler.h"
#include "download_names.h"
#include "download_notice.h"
#include "navigation_rules.h"
#include "program_folder.h"
#include "wide_text.h"

namespace nemra::windows {
namespace {

// Tells the name search whether a candidate can be taken. kReserved leaves an empty file that
// holds the name until the runtime writes over it. kExists asks for another candidate. kFailed
// covers any other error, such as a denied or malformed path.
Reservation reserve(const std::wstring& path) {
  // CREATE_NEW fails when the name is taken: an existing file is never
  // opened, let alone replaced.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return Reservation::kReserved;
  }
  const DWORD error = GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Reservation::kExists : Reservation::kFailed;
}

std::string interrupt_reason(ICoreWebView2DownloadOperation* operation) {
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  operation->get_InterruptReason(&reason);
  return "interrupt reason " + std::to_string(static_cast<int>(reason));
}

HRESULT on_download(HostContext& context, ICoreWebView2DownloadStartingEventArgs* args) {
  ComPtr<ICoreWebView2DownloadOperation> operation;
  // Without the operation no state handler can be attached, so the download is refused rather than
  // left unreported.
  if (FAILED(args->get_DownloadOperation(operation.put())) || !operation) return args->put_Cancel(TRUE);
  CoTaskString uri;
  operation->get_Uri(uri.put());
  // The address is judged here as well as at navigation, and anything but a kDownload verdict is
  // cancelled.
  if (judge_navigation(utf8(uri.get()), context.scheme, context.host) != NavigationVerdict::kDownload) {
    return args->put_Cancel(TRUE);
  }
  const auto folder = known_folder(FOLDERID_Downloads);
  CoTaskString suggested;
  args->get_ResultFilePath(suggested.put());
  std::wstring path;
  const auto name = folder ? reserve_download_name(utf8(suggested.get()), true,
                                                   [&](const std::string& candidate) {
                                                     // path is rebuilt for each candidate, so after the
                                                     // search it holds the full path of the last one
                                                     // tried, and that is what the runtime is given
                                                     // below.
                                                     path = *folder + L"\\" + wide(candidate);
                                                     return reserve(path);
                                                   })
                           : std::nullopt;
  // Either there was no Downloads folder or no name came back. The notice is told which, with an
  // empty folder text when there is no folder.
  if (!name) {
    if (context.notice) {
      context.notice->failed(utf8(suggested.get()), folder ? utf8(*folder) : std::string(),
                             folder ? "no free name could be made" : "no Downloads folder");
    }
    return args->put_Cancel(TRUE);
  }
  args->put_ResultFilePath(path.c_str());
  // No bubble of the runtime's: the host's notice says where it went.
  args->put_Handled(TRUE);
  // The lambda keeps its own copies of path, name and folder text because it runs after this call
  // has returned. Only context is held by reference.
  const std::string folder_text = utf8(*folder);
  auto changed = make_handler<ICoreWebView2StateChangedEventHandler>(
      IID_ICoreWebView2StateChangedEventHandler,
      [&context, path, file = *name, folder_text](ICoreWebView2DownloadOperation* download, IUnknown*) -> HRESULT {
        COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
        download->get_State(&state);
        if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
          if (context.notice) context.notice->saved(file, folder_text);
        } else if (state == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) {
          // Only the reservation or a partial copy of our own export is there.
          DeleteFileW(path.c_str());
          if (context.notice) context.notice->failed(file, folder_text, interrupt_reason(download));
        }
        return S_OK;
      });
  EventRegistrationToken token{};
  return operation->add_StateChanged(changed.get(), &token);
}

}  // namespace

HRESULT handle_downloads(ICoreWebView2* view, HostContext& context) {
  auto view4 = ComPtr<ICoreWebView2>(view).query<ICoreWebView2_4>(IID_ICoreWebView2_4);
  if (!view4) return E_NOINTERFACE;
  auto handler = make_handler<ICoreWebView2DownloadStartingEventHandler>(
      IID_ICoreWebView2DownloadStartingEventHandler,
      [&context](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
        return on_download(context, args);
      });
  EventRegistrationToken token{};
  return view4->add_DownloadStarting(handler.get(), &token);
}

}  // namespace nemra::windows
