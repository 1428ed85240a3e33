// What the task query printed, on any bytes: no fault, valid UTF-8 out, a
// settings block that lies inside the text, and a switched-off verdict that
// agrees with it.
#include "core/backend/task_query_text.h"
#include "core/text/utf8.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = orvex::decode_task_output(orvex::fuzz::as_text(data, size));
  ORVEX_FUZZ_CHECK(orvex::is_valid_utf8(text));
  const std::string_view block = orvex::task_settings_block(text);
  if (!block.empty()) {
    ORVEX_FUZZ_CHECK(block.data() >= text.data() && block.data() + block.size() <= text.data() + text.size());
    ORVEX_FUZZ_CHECK(block.substr(0, 9) == "<Settings");
  }
  if (orvex::task_switched_off(text)) {
    ORVEX_FUZZ_CHECK(block.find("<Enabled>false</Enabled>") != std::string_view::npos);
  }
  return 0;
}
