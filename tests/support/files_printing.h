// How GoogleTest prints the Files port's folder results: failures name
// entries, kinds and outcomes in words. Shared by every platform's tests.
#pragma once

#include <ostream>

#include "core/ports/files.h"

namespace orvex {

inline void PrintTo(const FolderEntry& entry, std::ostream* out) {
  static const char* const kKinds[] = {"file", "folder", "link", "other"};
  *out << entry.name << " (" << kKinds[static_cast<int>(entry.kind)] << ")";
}

inline void PrintTo(FolderRemoval result, std::ostream* out) {
  static const char* const kResults[] = {"removed", "not a folder", "holds other entries", "failed"};
  *out << kResults[static_cast<int>(result)];
}

}  // namespace orvex
