// What this process has open, as Linux tells it in /proc/self/fd.
#pragma once

#include <string>

namespace orvex::test {

// How many of this process's descriptors are open on the file (compared by
// device and inode, so whatever path names it).
int descriptors_open_on(const std::string& path);

}  // namespace orvex::test
