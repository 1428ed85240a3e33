// Reading what "schtasks /Query /XML" printed: the bytes come as UTF-16 with a
// byte-order mark or as UTF-8 depending on the console, and only the task's
// own settings block says whether it is switched off (its triggers carry
// <Enabled> elements of their own).
#pragma once

#include <string>
#include <string_view>

namespace orvex {

// UTF-16 little-endian when the bytes begin with FF FE (the mark dropped),
// else UTF-8; the result is UTF-8 with U+FFFD for every invalid sequence (an
// unpaired surrogate, a lone last byte, each maximal invalid UTF-8 subpart).
std::string decode_task_output(std::string_view bytes);

// From the first "<Settings" up to (not including) the first "</Settings>"
// after it; empty when either is missing.
std::string_view task_settings_block(std::string_view xml);

// True when the settings block holds "<Enabled>false</Enabled>".
bool task_switched_off(std::string_view xml);

}  // namespace orvex
