#include "drivers/core/wep/key_blob.h"

#include <gtest/gtest.h>

#include "drivers/core/wep/tests/test_bytes.h"

namespace core {
namespace {

const KeyBlobKeying adapter_a{{0x00, 0x60, 0x1D, 0x12, 0x34, 0x56}, {'S', 'N', '0', '0', '1', '2', '3', '4', '5', '6', '7', '8'}};
const KeyBlobKeying adapter_b{{0x00, 0x60, 0x1D, 0x12, 0x34, 0x57}, {'S', 'N', '0', '0', '1', '2', '3', '4', '5', '6', '7', '8'}};
const KeyBlobKeying serial_b{{0x00, 0x60, 0x1D, 0x12, 0x34, 0x56}, {'S', 'N', '0', '0', '1', '2', '3', '4', '5', '6', '7', '9'}};

TEST(KeyBlob, WhatIsEncipheredDeciphersOnTheSameAdapter) {
  for (std::size_t n : {0u, 1u, 5u, 13u, 52u, 127u}) {
    const auto material = test::random_bytes(n, static_cast<std::uint32_t>(n));
    for (KeyBlobKind kind : {KeyBlobKind::adapter, KeyBlobKind::anonymous}) {
      const std::string text = encipher_key_blob(material, kind, adapter_a);
      EXPECT_EQ(text[0], static_cast<char>(kind));
      EXPECT_TRUE(is_key_blob(text));
      const auto back = decipher_key_blob(text, adapter_a);
      ASSERT_TRUE(back.has_value()) << n << " bytes, kind " << static_cast<char>(kind);
      EXPECT_EQ(*back, material);
    }
  }
}

TEST(KeyBlob, HidesTheMaterial) {
  const auto phrase = test::bytes_of("correct horse battery");
  const std::string text = encipher_key_blob(phrase, KeyBlobKind::adapter, adapter_a);
  EXPECT_EQ(text.find_first_of("0123456789ABCDEFabcdeflm"), 0u) << "only the marker may look like key text";
  // Material that differs in one byte gives text that differs in most places.
  auto other = std::vector<std::uint8_t>(phrase.begin(), phrase.end());
  other[0] ^= 1;
  const std::string text2 = encipher_key_blob(other, KeyBlobKind::adapter, adapter_a);
  std::size_t same = 0;
  for (std::size_t k = 1; k < text.size(); ++k) same += text[k] == text2[k];
  EXPECT_LT(same, text.size() / 4);
}

TEST(KeyBlob, AdapterBlobOpensOnlyWithItsAddressAndSerial) {
  const auto material = test::bytes_of("0102030405");
  const std::string text = encipher_key_blob(material, KeyBlobKind::adapter, adapter_a);
  EXPECT_FALSE(decipher_key_blob(text, adapter_b).has_value());
  EXPECT_FALSE(decipher_key_blob(text, serial_b).has_value());
  EXPECT_FALSE(decipher_key_blob(text, KeyBlobKeying{}).has_value());
}

TEST(KeyBlob, AnonymousBlobOpensAnywhere) {
  const auto material = test::bytes_of("pass phrase");
  const std::string text = encipher_key_blob(material, KeyBlobKind::anonymous, adapter_a);
  EXPECT_EQ(text, encipher_key_blob(material, KeyBlobKind::anonymous, KeyBlobKeying{}));
  const auto back = decipher_key_blob(text, adapter_b);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, std::vector<std::uint8_t>(material.begin(), material.end()));
}

TEST(KeyBlob, RejectsMalformedOrDamagedText) {
  const std::string good = encipher_key_blob(test::bytes_of("secret"), KeyBlobKind::adapter, adapter_a);
  std::string damaged = good;
  damaged[5] = damaged[5] == 'b' ? 'c' : 'b';
  std::string foreign_symbol = good;
  foreign_symbol[3] = 'a';
  const std::string cases[] = {
      "",                       // empty
      "l",                      // marker only
      "lghjkn",                 // too short for a check value
      good.substr(0, good.size() - 1),  // odd symbol count
      good.substr(0, good.size() - 2),  // a byte missing
      damaged,
      foreign_symbol,
      "x" + good.substr(1),     // not a marker
      "0102030405",             // plain key text
  };
  for (const auto& text : cases) EXPECT_FALSE(decipher_key_blob(text, adapter_a).has_value()) << '"' << text << '"';
}

}  // namespace
}  // namespace core
