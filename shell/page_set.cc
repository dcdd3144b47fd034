/*
 * Finds a page by exact key in set order: the first match wins, and nullptr means none.
 */
#include "page_set.h"

namespace nemra {

const PageEntry* find_page(std::span<const PageEntry> set, std::string_view key) {
  for (const PageEntry& entry : set) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

}  // namespace nemra
