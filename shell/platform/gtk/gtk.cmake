# GTK 3 + WebKitGTK 4.1 host.
#
# lab-nemra-ezcad2            the program: links GTK only, holds the page set,
#                             loads libnemra-host-gtk.so at run time and shows
#                             a dialog when WebKitGTK is missing
# libnemra-host-gtk.so        the window and web view (links WebKitGTK)
# lab-nemra-ezcad2-test       test build of the same sources: loads
# libnemra-host-gtk-test.so   the module with the test probe (see test_probe.h)

include(GNUInstallDirs)

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
pkg_check_modules(WEBKIT_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)

set(NEMRA_GTK_DIR ${CMAKE_SOURCE_DIR}/shell/platform/gtk)
set(NEMRA_GTK_GENERATED ${CMAKE_BINARY_DIR}/generated/gtk)
set(NEMRA_MODULE_DIR_NAME lab-nemra-ezcad2)
# A private, architecture-dependent module: on Debian it goes in the multiarch
# folder (directly below lib/, the Debian package would get ldconfig calls
# that a module nobody links against has no use for).
set(NEMRA_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/${NEMRA_MODULE_DIR_NAME})
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set(NEMRA_MODULE_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/${NEMRA_MODULE_DIR_NAME})
endif()
cmake_path(ABSOLUTE_PATH NEMRA_MODULE_DIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
  OUTPUT_VARIABLE NEMRA_INSTALLED_MODULE_DIR)
# From the installed program to its module, so an install under another
# prefix (cmake --install --prefix, DESTDIR staging moved elsewhere) still works.
file(RELATIVE_PATH NEMRA_MODULE_DIR_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${NEMRA_INSTALLED_MODULE_DIR})

# The host module links the platform-free core into a shared object.
set_target_properties(nemra_core PROPERTIES POSITION_INDEPENDENT_CODE ON)

# --- Embedded sources: the link rule script and the icon renderings --------
# Read at configure time, so an edit of the script must configure again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${NEMRA_GTK_DIR}/link_rule.js)
file(READ ${NEMRA_GTK_DIR}/link_rule.js NEMRA_LINK_RULE_JS)
if(NEMRA_LINK_RULE_JS MATCHES "\\)nemra_js\"")
  message(FATAL_ERROR "link_rule.js must not contain the raw-string delimiter )nemra_js\"")
endif()
configure_file(${NEMRA_GTK_DIR}/link_rule_script.cc.in ${NEMRA_GTK_GENERATED}/link_rule_script.cc @ONLY)

set(NEMRA_ICON_SIZES 16 24 32 48 64 256)
set(NEMRA_ICON_ARRAYS "")
set(NEMRA_ICON_TABLE "")
foreach(size IN LISTS NEMRA_ICON_SIZES)
  set(png ${NEMRA_GTK_DIR}/icons/lab-nemra-ezcad2-${size}.png)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${png})
  file(READ ${png} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND NEMRA_ICON_ARRAYS "const unsigned char kIcon${size}[] = {${bytes}};\n")
  string(APPEND NEMRA_ICON_TABLE "    {${size}, kIcon${size}, sizeof kIcon${size}},\n")
endforeach()
file(CONFIGURE OUTPUT ${NEMRA_GTK_GENERATED}/app_icons_data.cc CONTENT [=[
// Generated at configure time from shell/platform/gtk/icons; edit those.
#include "app_icons.h"

namespace nemra::gtk {
namespace {
@NEMRA_ICON_ARRAYS@
const IconImage kIcons[] = {
@NEMRA_ICON_TABLE@};
}  // namespace

std::span<const IconImage> app_icon_images() { return kIcons; }
}  // namespace nemra::gtk
]=] @ONLY)

# --- The host module (window, web view, scheme, link rule, downloads) ------
add_library(nemra_gtk_host_objects OBJECT
  ${NEMRA_GTK_DIR}/window_host.cc
  ${NEMRA_GTK_DIR}/already_open.cc
  ${CMAKE_SOURCE_DIR}/shell/platform/posix/instance_lock.cc
  ${NEMRA_GTK_DIR}/orderly_exit.cc
  ${NEMRA_GTK_DIR}/storage_settle.cc
  ${NEMRA_GTK_DIR}/web_context.cc
  ${NEMRA_GTK_DIR}/extension_folder.cc
  ${NEMRA_GTK_DIR}/locale_languages.cc
  ${NEMRA_GTK_DIR}/scheme_handler.cc
  ${NEMRA_GTK_DIR}/link_rule.cc
  ${NEMRA_GTK_GENERATED}/link_rule_script.cc
  ${NEMRA_GTK_DIR}/navigation_policy.cc
  ${NEMRA_GTK_DIR}/context_menu.cc
  ${NEMRA_GTK_DIR}/network_fence.cc
  ${NEMRA_GTK_DIR}/downloads.cc
  ${NEMRA_GTK_DIR}/download_notice.cc
  ${NEMRA_GTK_DIR}/page_language_watch.cc
  ${NEMRA_GTK_DIR}/file_chooser.cc
  ${NEMRA_GTK_DIR}/script_dialogs.cc)
target_include_directories(nemra_gtk_host_objects PUBLIC ${NEMRA_GTK_DIR} ${CMAKE_SOURCE_DIR}/shell)
target_link_libraries(nemra_gtk_host_objects PUBLIC nemra_core nemra_store PkgConfig::WEBKITGTK PkgConfig::GTK3)
set_target_properties(nemra_gtk_host_objects PROPERTIES
  POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

function(nemra_add_host_module name)
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE nemra_gtk_host_objects)
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  # Every symbol must resolve when the module is built, not when a user starts it.
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
endfunction()

nemra_add_host_module(nemra-host-gtk ${NEMRA_GTK_DIR}/host_module.cc)
if(NEMRA_BUILD_TESTS)
  nemra_add_host_module(nemra-host-gtk-test ${NEMRA_GTK_DIR}/host_module_test.cc ${NEMRA_GTK_DIR}/test_probe.cc
    ${NEMRA_GTK_DIR}/test_file_chooser.cc)
  target_link_libraries(nemra-host-gtk-test PRIVATE PkgConfig::GIO_UNIX)
endif()

# --- The web-process extension: the pages' Record store -------------------
# WebKit loads every module of its extensions folder into each web process;
# the folder holds this one alone, beside the host module.
add_library(nemra-record-store MODULE
  ${NEMRA_GTK_DIR}/web_extension/store_extension.cc
  ${NEMRA_GTK_DIR}/web_extension/store_binding.cc
  ${CMAKE_SOURCE_DIR}/shell/internal_origin.cc)
target_include_directories(nemra-record-store PRIVATE ${NEMRA_GTK_DIR} ${NEMRA_GTK_DIR}/web_extension ${CMAKE_SOURCE_DIR}/shell)
target_link_libraries(nemra-record-store PRIVATE nemra_store PkgConfig::WEBKIT_EXTENSION)
set_target_properties(nemra-record-store PROPERTIES
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web-extensions)
target_link_options(nemra-record-store PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
add_dependencies(nemra-host-gtk nemra-record-store)
if(NEMRA_BUILD_TESTS)
  add_dependencies(nemra-host-gtk-test nemra-record-store)
endif()

# --- The launcher executables (GTK only) -----------------------------------
set(NEMRA_LAUNCHER_SOURCES
  ${CMAKE_SOURCE_DIR}/shell/main.cc
  ${NEMRA_GTK_DIR}/launcher.cc
  ${NEMRA_GTK_DIR}/module_loader.cc
  ${NEMRA_GTK_DIR}/engine_missing_dialog.cc
  ${NEMRA_GTK_DIR}/app_icons.cc
  ${NEMRA_GTK_GENERATED}/app_icons_data.cc)

function(nemra_add_launcher name module)
  add_executable(${name} ${NEMRA_LAUNCHER_SOURCES})
  target_include_directories(${name} PRIVATE ${NEMRA_GTK_DIR} ${CMAKE_SOURCE_DIR}/shell)
  target_link_libraries(${name} PRIVATE nemra_pages PkgConfig::GTK3 ${CMAKE_DL_LIBS})
  target_compile_definitions(${name} PRIVATE
    NEMRA_HOST_MODULE="lib${module}.so"
    NEMRA_HOST_MODULE_DIR="${NEMRA_INSTALLED_MODULE_DIR}"
    NEMRA_HOST_MODULE_DIR_FROM_BIN="${NEMRA_MODULE_DIR_FROM_BIN}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_dependencies(${name} ${module})
endfunction()

nemra_add_launcher(lab-nemra-ezcad2 nemra-host-gtk)
if(NEMRA_BUILD_TESTS)
  nemra_add_launcher(lab-nemra-ezcad2-test nemra-host-gtk-test)
  target_compile_definitions(lab-nemra-ezcad2-test PRIVATE NEMRA_TEST_BUILD)

  # --- Unit tests of the host's own rules -----------------------------------
  find_package(GTest REQUIRED)
  add_executable(nemra_gtk_host_tests ${NEMRA_GTK_DIR}/tests/host_rules_test.cc)
  target_link_libraries(nemra_gtk_host_tests PRIVATE nemra_gtk_host_objects GTest::gtest_main)
  add_test(NAME gtk_host_rules COMMAND nemra_gtk_host_tests)
endif()

# --- Installation -----------------------------------------------------------
install(TARGETS lab-nemra-ezcad2 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS nemra-host-gtk LIBRARY DESTINATION ${NEMRA_MODULE_DIR})
install(TARGETS nemra-record-store LIBRARY DESTINATION ${NEMRA_MODULE_DIR}/web-extensions)
foreach(size IN LISTS NEMRA_ICON_SIZES)
  install(FILES ${NEMRA_GTK_DIR}/icons/lab-nemra-ezcad2-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME lab-nemra-ezcad2.png)
endforeach()
# By name: the program's folder is on PATH wherever it is installed.
set(NEMRA_INSTALLED_PROGRAM lab-nemra-ezcad2)
configure_file(${NEMRA_GTK_DIR}/lab-nemra-ezcad2.desktop.in
  ${NEMRA_GTK_GENERATED}/vav.ozudivid.aviva2.desktop @ONLY)
install(FILES ${NEMRA_GTK_GENERATED}/vav.ozudivid.aviva2.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
