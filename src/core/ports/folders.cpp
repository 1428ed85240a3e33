/*
 * Joins a base path and a leaf with one platform separator, adding none when the base already ends
 * in one.
 */
#include "core/ports/folders.h"

namespace orvex {

std::string join_path(std::string_view base, std::string_view leaf) {
#ifdef _WIN32
  constexpr char kSeparator = '\\';
  const bool ends_with_separator = !base.empty() && (base.back() == '\\' || base.back() == '/');
#else
  constexpr char kSeparator = '/';
  const bool ends_with_separator = !base.empty() && base.back() == '/';
#endif
  std::string path(base);
  // An empty base yields the leaf alone: join_path("", "a") gives "a", not "/a".
  if (!path.empty() && !ends_with_separator) path += kSeparator;
  path += leaf;
  return path;
}

}  // namespace orvex
