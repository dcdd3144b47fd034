// The program's entry point: build the configuration from the fixed identity
// and the compiled page set, then hand over to the platform's window host.
// There is deliberately no command line and no environment lookup here.

#include "app_identity.h"
#include "page_set.h"
#include "platform/host.h"

int main() {
  namespace id = nemra::identity;
  nemra::platform::HostConfig config;
  config.title = id::kWindowTitle;
  config.program_name = id::kProductName;
  config.identifier = id::kIdentifier;
  config.scheme = id::kScheme;
  config.host = id::kHost;
  config.start_url = id::kStartUrl;
  config.width = id::kWindowWidth;
  config.height = id::kWindowHeight;
  config.pages = nemra::builtin_page_set();
  return nemra::platform::run_app(config);
}
