#include <gtest/gtest.h>

#include "core/update/base64.h"
#include "core/update/minisign.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/update/update_test_tools.h"

namespace orvex::update {
namespace {

using test::make_minisign_key;
using test::minisign_signature;
using test::read_file;
using test::write_file;

class MinisignTest : public testing::Test {
 protected:
  void SetUp() override {
    key_ = make_minisign_key(dir_.path(), "release");
    data_file_ = dir_.file("installer.exe");
    write_file(data_file_, data_);
  }

  // Decodes a Base64 file text, changes it, and encodes it again.
  static std::string edit_file_text(const std::string& base64_text,
                                    const std::function<void(std::string&)>& change) {
    std::string text = base64_decode(base64_text).value();
    change(text);
    return base64_encode(text);
  }

  test::TempDir dir_;
  test::MinisignKey key_;
  std::string data_file_;
  std::string data_ = std::string("MZ") + std::string(100000, '\x5a') + "end";
};

TEST_F(MinisignTest, AcceptsBothAlgorithmsMadeByMinisign) {
  for (const bool legacy : {false, true}) {
    const std::string signature = minisign_signature(key_, data_file_, legacy);
    const auto decoded = decode_minisign_signature(signature);
    ASSERT_TRUE(decoded.value) << decoded.error;
    EXPECT_EQ(decoded.value->prehashed, !legacy);
    EXPECT_EQ(decoded.value->trusted_comment, "orvex test release");
    EXPECT_EQ(minisign_verify(data_, key_.public_key_text(), signature), std::nullopt) << "legacy " << legacy;
  }
}

TEST_F(MinisignTest, TheKeyIdMatchesWhatMinisignPrints) {
  const auto key = decode_minisign_public_key(key_.public_key_text());
  ASSERT_TRUE(key.value) << key.error;
  // minisign writes the id without zero padding in its comment line.
  const std::string comment =
      read_file(key_.public_key_file).substr(0, read_file(key_.public_key_file).find('\n'));
  std::string id = minisign_key_id_text(key.value->key_id);
  id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
  EXPECT_EQ(comment, "untrusted comment: minisign public key " + id);
}

TEST_F(MinisignTest, RefusesWhatDoesNotMatch) {
  const std::string good = minisign_signature(key_, data_file_);
  const test::MinisignKey other = make_minisign_key(dir_.path(), "other");
  std::string flipped = data_;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);

  struct Case {
    const char* name;
    std::string data;
    std::string public_key;
    std::string signature;
    const char* error_start;
  };
  const Case cases[] = {
      {"another key", data_, other.public_key_text(), good, "the signature was made by another key"},
      {"one flipped byte", flipped, key_.public_key_text(), good, "the signature does not match"},
      {"one byte more", data_ + "x", key_.public_key_text(), good, "the signature does not match"},
      {"legacy, one flipped byte", flipped, key_.public_key_text(),
       minisign_signature(key_, data_file_, true), "the signature does not match"},
      {"not Base64", data_, key_.public_key_text(), "this is not base64!", "The signature "},
      {"Base64 of something else", data_, key_.public_key_text(), base64_encode("hello"), "The signature "},
      {"changed trusted comment", data_, key_.public_key_text(),
       edit_file_text(good, [](std::string& text) { text.replace(text.find("orvex test"), 5, "ORVEX"); }),
       "the signature's trusted comment does not match"},
      {"algorithm swapped to legacy", data_, key_.public_key_text(),
       edit_file_text(good,
                      [](std::string& text) {
                        // "ED" begins the line as "RU" in Base64, "Ed" as "RW".
                        const std::size_t line = text.find('\n') + 1;
                        text.replace(line, 2, "RW");
                      }),
       "the signature does not match"},
      {"public key not Base64", data_, "%%%", good, "The public key is not valid Base64"},
  };
  for (const auto& c : cases) {
    const auto error = minisign_verify(c.data, c.public_key, c.signature);
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_EQ(error->rfind(c.error_start, 0), 0u) << c.name << ": " << *error;
  }
}

TEST_F(MinisignTest, NonBase64SignatureSaysWhereTheSignatureComesFrom) {
  const auto error = minisign_verify(data_, key_.public_key_text(), "RWQ*not*base64");
  ASSERT_TRUE(error);
  EXPECT_EQ(*error,
            "The signature is not valid Base64: it must be the contents of the signature file made when the "
            "installer was packaged");
}

TEST_F(MinisignTest, KeyCommentLengthDoesNotMatter) {
  const std::string signature = minisign_signature(key_, data_file_);
  std::string key_file = read_file(key_.public_key_file);
  const std::string key_line = key_file.substr(key_file.find('\n') + 1);
  for (const std::string comment : {"untrusted comment: minisign public key 1A", "untrusted comment: x"}) {
    EXPECT_EQ(minisign_verify(data_, base64_encode(comment + "\n" + key_line), signature), std::nullopt)
        << comment;
  }
  // Wrapped Base64 (as the base64 tool writes it) decodes as well.
  // Built by appending: GCC 12 at -O3 reports a bogus overflow for an
  // insert into the middle of the text.
  const std::string unwrapped = key_.public_key_text();
  std::string wrapped = unwrapped.substr(0, 76);
  wrapped.append("\n").append(unwrapped, 76);
  EXPECT_EQ(minisign_verify(data_, wrapped, signature), std::nullopt);
}

}  // namespace
}  // namespace orvex::update
