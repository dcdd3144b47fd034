#include "resolver.h"
// Implementation pending.
