#include "core/text/utf8.h"

#include <cstdint>

namespace orvex {

void append_utf8(std::string& out, char32_t code_point) {
  const auto cp = static_cast<std::uint32_t>(code_point);
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// One step of the decoder. The bounds of the next continuation byte narrow
// after E0, ED, F0 and F4 so that overlong forms, surrogates and values above
// U+10FFFF are cut at the first byte that makes them so; that byte is then
// read again as the start of something new.
class Utf8Decoder {
 public:
  // Feeds one byte; emits zero, one or two code points through `emit`.
  template <typename Emit>
  void feed(unsigned char byte, Emit&& emit) {
    if (needed_ != 0) {
      if (byte >= lower_ && byte <= upper_) {
        lower_ = 0x80;
        upper_ = 0xBF;
        code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
        if (++seen_ == needed_) {
          const auto done = static_cast<char32_t>(code_point_);
          reset();
          emit(done);
        }
        return;
      }
      reset();
      emit(kReplacementCharacter);
      // The byte that broke the sequence starts the next one.
    }
    if (byte < 0x80) {
      emit(static_cast<char32_t>(byte));
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      needed_ = 1;
      code_point_ = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      if (byte == 0xE0) lower_ = 0xA0;
      if (byte == 0xED) upper_ = 0x9F;
      needed_ = 2;
      code_point_ = byte & 0x0Fu;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      if (byte == 0xF0) lower_ = 0x90;
      if (byte == 0xF4) upper_ = 0x8F;
      needed_ = 3;
      code_point_ = byte & 0x07u;
    } else {
      emit(kReplacementCharacter);
    }
  }

  template <typename Emit>
  void finish(Emit&& emit) {
    if (needed_ != 0) {
      reset();
      emit(kReplacementCharacter);
    }
  }

 private:
  void reset() {
    needed_ = 0;
    seen_ = 0;
    code_point_ = 0;
    lower_ = 0x80;
    upper_ = 0xBF;
  }

  int needed_ = 0;
  int seen_ = 0;
  std::uint32_t code_point_ = 0;
  unsigned char lower_ = 0x80;
  unsigned char upper_ = 0xBF;
};

}  // namespace

std::string utf8_replace_invalid(std::string_view bytes) {
  // Most text is ASCII up to its end; copy that part as it is.
  std::size_t ascii_end = 0;
  while (ascii_end < bytes.size() && static_cast<unsigned char>(bytes[ascii_end]) < 0x80) ++ascii_end;
  if (ascii_end == bytes.size()) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  Utf8Decoder decoder;
  auto emit = [&out](char32_t cp) { append_utf8(out, cp); };
  out.append(bytes.substr(0, ascii_end));
  for (const char ch : bytes.substr(ascii_end)) decoder.feed(static_cast<unsigned char>(ch), emit);
  decoder.finish(emit);
  return out;
}

bool is_valid_utf8(std::string_view bytes) { return utf8_replace_invalid(bytes) == bytes; }

}  // namespace orvex
