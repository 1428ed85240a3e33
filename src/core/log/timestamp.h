// The crash log's UTC timestamp: "YYYY-MM-DDTHH:MM:SSZ".
#pragma once

#include <cstdint>
#include <string>

#include "core/ports/clock.h"

namespace orvex {

// Whole seconds since 1970-01-01 UTC, fractions truncated; a time before 1970
// gives 0.
std::int64_t unix_seconds(FileTime time);

// The timestamp of a clock reading; a clock before 1970 is written as
// 1970-01-01T00:00:00Z.
std::string format_utc_timestamp(FileTime time);

}  // namespace orvex
