# The platform-free core's sources, for the program's build and for the
# Windows cross build (shell/platform/windows). Each build adds the one file
# of its own platform behind platform/system_error.h.
set(NEMRA_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/page_set.cc
  ${CMAKE_CURRENT_LIST_DIR}/resolver.cc
  ${CMAKE_CURRENT_LIST_DIR}/open_request.cc
  ${CMAKE_CURRENT_LIST_DIR}/internal_origin.cc
  ${CMAKE_CURRENT_LIST_DIR}/content_policy.cc
  ${CMAKE_CURRENT_LIST_DIR}/download_names.cc
  ${CMAKE_CURRENT_LIST_DIR}/data_folder.cc)
# The Record store's SQLite part.
set(NEMRA_STORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/record_store_open.cc
  ${CMAKE_CURRENT_LIST_DIR}/record_store.cc
  ${CMAKE_CURRENT_LIST_DIR}/engine_copy.cc)
# Rules both window hosts ask: where the window may go, the host's own words,
# and the answer to an intercepted request.
list(APPEND NEMRA_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/navigation_rules.cc
  ${CMAKE_CURRENT_LIST_DIR}/host_texts.cc
  ${CMAKE_CURRENT_LIST_DIR}/page_response.cc)
# The Record store as a host object that speaks text (WebView2).
set(NEMRA_STORE_CALLS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/store_calls.cc)
