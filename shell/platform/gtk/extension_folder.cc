#include "extension_folder.h"

#include <dlfcn.h>
#include <glib.h>

#include "gobject_ptr.h"

namespace nemra::gtk {

std::string web_extension_folder() {
  Dl_info info{};
  // Any address inside this module names the module's file.
  if (!dladdr(reinterpret_cast<const void*>(&web_extension_folder), &info) || !info.dli_fname) return {};
  GCharPtr folder(g_path_get_dirname(info.dli_fname));
  GCharPtr extensions(g_build_filename(folder.get(), "web-extensions", nullptr));
  return extensions.get();
}

}  // namespace nemra::gtk
