/*
 * Finds the host module and opens it, returning its entry function or a reason it could not.
 * host_module_candidates() lists places to look, in order: the executable's own folder (read from
 * /proc/self/exe), a build-set folder relative to it, then a fixed build-set folder.
 * load_host_module() works through that list as given.
 */
#include "module_loader.h"

#include <dlfcn.h>
#include <glib.h>

#include "gobject_ptr.h"

#ifndef NEMRA_HOST_MODULE
#error "NEMRA_HOST_MODULE (the module's file name) must be defined by the build"
#endif
#if !defined(NEMRA_HOST_MODULE_DIR) || !defined(NEMRA_HOST_MODULE_DIR_FROM_BIN)
#error "NEMRA_HOST_MODULE_DIR and NEMRA_HOST_MODULE_DIR_FROM_BIN must be defined by the build"
#endif

namespace nemra::gtk {
namespace {

std::string executable_folder() {
  // If /proc/self/exe cannot be read, the empty result makes host_module_candidates() skip both
  // executable-relative candidates and keep only the fixed folder.
  GCharPtr target(g_file_read_link("/proc/self/exe", nullptr));
  if (!target) return {};
  GCharPtr folder(g_path_get_dirname(target.get()));
  return folder.get();
}

std::string in_folder(const std::string& folder, const char* name) {
  GCharPtr path(g_build_filename(folder.c_str(), name, nullptr));
  return path.get();
}

std::string not_found_message(const std::vector<std::string>& candidates) {
  std::string message = "Host module not found; searched:";
  for (const std::string& path : candidates) message += " " + path;
  return message;
}

}  // namespace

std::vector<std::string> host_module_candidates() {
  std::vector<std::string> candidates;
  const std::string beside = executable_folder();
  if (!beside.empty()) {
    candidates.push_back(in_folder(beside, NEMRA_HOST_MODULE));
    // g_build_filename only joins the parts and does not resolve them, so the relative folder
    // stays in the path as written.
    GCharPtr installed(g_build_filename(beside.c_str(), NEMRA_HOST_MODULE_DIR_FROM_BIN, NEMRA_HOST_MODULE, nullptr));
    candidates.push_back(installed.get());
  }
  candidates.push_back(in_folder(NEMRA_HOST_MODULE_DIR, NEMRA_HOST_MODULE));
  return candidates;
}

LoadedHost load_host_module(const std::vector<std::string>& candidates) {
  LoadedHost loaded;
  for (const std::string& path : candidates) {
    // Only a path that is not a regular file moves the search on; the first existing file ends it,
    // however loading it turns out.
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) continue;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* reason = dlerror();
      // dlerror() may return null, hence the fallback text.
      loaded.error = reason ? reason : "The host module could not be loaded.";
      return loaded;
    }
    // RTLD_LOCAL keeps the module's symbols out of the global namespace, so the entry point is
    // looked up through this handle. The handle is never stored or closed.
    loaded.entry = reinterpret_cast<NemraGtkHostEntry>(dlsym(handle, NEMRA_GTK_HOST_ENTRY));
    if (!loaded.entry) loaded.error = "The host module has no entry point: " + path;
    return loaded;
  }
  loaded.error = not_found_message(candidates);
  return loaded;
}

}  // namespace nemra::gtk
