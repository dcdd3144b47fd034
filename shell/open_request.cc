#include "open_request.h"
// Implementation pending.
