#pragma once

// Where the host finds the web-process extension that gives the pages their
// Record store: the folder "web-extensions" beside the host module itself, in
// a build tree and in an installation alike.

#include <string>

namespace nemra::gtk {

/// The folder of web-process extensions next to the loaded host module; the
/// empty text when the module's own path cannot be found. Never throws.
std::string web_extension_folder();

}  // namespace nemra::gtk
