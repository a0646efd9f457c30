#include "drivers/core/wep/wep_keys.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "drivers/core/wep/tests/test_bytes.h"

namespace core {
namespace {

using test::bytes_of;
using test::hex;

std::vector<std::uint8_t> key_bytes(const DerivedWepKeys& keys, std::size_t index, std::size_t key_length) {
  return {keys.keys[index].begin(), keys.keys[index].begin() + key_length};
}

std::vector<std::uint8_t> all_keys(const DerivedWepKeys& keys, std::size_t key_length) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < wep_key_count; ++i) {
    const auto k = key_bytes(keys, i, key_length);
    out.insert(out.end(), k.begin(), k.end());
  }
  return out;
}

TEST(HexKeyText, DecodesPairsAndTakesStrayCharactersAsZero) {
  struct Case {
    const char* text;
    const char* bytes;
  };
  const Case cases[] = {
      {"", ""},
      {"0102030405", "0102030405"},
      {"aBcDeF", "abcdef"},
      {"1g2Z", "1020"},     // non-digits count as 0
      {"12 3", "1203"},
      {"123", "12"},        // odd last character ignored
      {"-FFFF-", "0fff f0"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_hex_key_text(c.text), hex(c.bytes)) << '"' << c.text << '"';
}

TEST(HexKeyText, TenDigitsFillKeyZeroAndLeaveTheOthersZero) {
  const auto keys = keys_from_key_bytes(decode_hex_key_text("1A2B3C4D5E"), 5);
  EXPECT_EQ(all_keys(keys, 5), hex("1a2b3c4d5e 0000000000 0000000000 0000000000"));
  EXPECT_FALSE(keys.default_key_index.has_value());
}

TEST(HexKeyText, KeysAreCutFromConsecutiveBytesAndExcessIsIgnored) {
  const std::string text13 =
      "000102030405060708090a0b0c" "101112131415161718191a1b1c" "202122232425262728292a2b2c"
      "303132333435363738393a3b3c" "ffffffff";
  const auto keys = keys_from_key_bytes(decode_hex_key_text(text13), 13);
  EXPECT_EQ(key_bytes(keys, 0, 13), hex("000102030405060708090a0b0c"));
  EXPECT_EQ(key_bytes(keys, 3, 13), hex("303132333435363738393a3b3c"));

  // A text that ends inside key 1 leaves the rest of key 1 zero.
  const auto short_keys = keys_from_key_bytes(decode_hex_key_text("1111111111222222"), 5);
  EXPECT_EQ(all_keys(short_keys, 5), hex("1111111111 2222220000 0000000000 0000000000"));
}

// Computed outside this code base from the generator's description:
// fold the phrase into a little-endian seed, then x = x * 214013 + 2531011
// and take bits 16-23, five bytes per key.
TEST(PassPhrase, FortyBitGeneratorYieldsFourKeysAndAnIndexFromTheFirstByte) {
  struct Case {
    const char* phrase;
    const char* keys;
    std::uint8_t index;
  };
  const Case cases[] = {
      {"a", "63cace42d9 f201f42a09 d275059af9 b4721c60fd", 1},
      {"secret", "c93ca31eca dc1124096f af8c5062bf dd15219276", 3},
      {"The quick brown fox", "7a692ae89e dc6d8da42a a8ae09e7ef a2154b6787", 0},
      {"Bz", "64ce7c9ee5 7c21e4bb44 2ed0faba75 401d3a720f", 2},
  };
  for (const auto& c : cases) {
    const auto keys = keys_from_pass_phrase(bytes_of(c.phrase), 5);
    EXPECT_EQ(all_keys(keys, 5), hex(c.keys)) << c.phrase;
    EXPECT_EQ(keys.default_key_index, c.index) << c.phrase;
  }
}

std::vector<std::uint8_t> openssl_md5_of_stretched(std::string_view phrase) {
  std::string stretched;
  while (stretched.size() < 64) stretched += phrase;
  stretched.resize(64);
  std::array<std::uint8_t, 16> d{};
  unsigned int n = 0;
  EVP_Digest(stretched.data(), stretched.size(), d.data(), &n, EVP_md5(), nullptr);
  return {d.begin(), d.begin() + 13};
}

TEST(PassPhrase, OneHundredTwentyEightBitKeyIsMd5OfThePhraseStretchedTo64Bytes) {
  const std::string phrases[] = {"x", "secret", "exactly-sixteen!", std::string(64, 'q'),
                                 "a pass phrase longer than sixty-four bytes, which is simply cut off at 64"};
  for (const std::string& phrase : phrases) {
    const auto keys = keys_from_pass_phrase(bytes_of(phrase), 13);
    const auto expected = openssl_md5_of_stretched(phrase);
    for (std::size_t i = 0; i < wep_key_count; ++i) EXPECT_EQ(key_bytes(keys, i, 13), expected) << phrase;
    EXPECT_EQ(keys.default_key_index, 0) << phrase;
  }
}

TEST(PassPhrase, EndsAtTheFirstZeroByte) {
  const std::string with_nul("secret\0tail", 11);
  for (std::size_t kl : {5u, 13u}) {
    EXPECT_EQ(all_keys(keys_from_pass_phrase(bytes_of(with_nul), kl), kl),
              all_keys(keys_from_pass_phrase(bytes_of("secret"), kl), kl));
  }
  // Nothing before the zero: still four keys (the 128-bit one from zeros), no fault.
  const auto empty = keys_from_pass_phrase(bytes_of(std::string_view("\0abc", 4)), 13);
  EXPECT_EQ(empty.default_key_index, 0);
}

class DeriveWepKeys : public ::testing::Test {
 protected:
  WepKeySources sources(std::string_view phrase, std::string_view text, std::size_t key_length) const {
    return {phrase, text, key_length, keying};
  }
  const KeyBlobKeying keying{{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B'}};
};

TEST_F(DeriveWepKeys, APassPhraseOfTwoOrMoreCharactersWinsOverKeyText) {
  const auto by_phrase = derive_wep_keys(sources("ab", "1111111111", 5));
  EXPECT_EQ(all_keys(by_phrase, 5), all_keys(keys_from_pass_phrase(bytes_of("ab"), 5), 5));
  EXPECT_EQ(by_phrase.default_key_index, 'a' & 3);

  const auto by_text = derive_wep_keys(sources("a", "1111111111", 5));
  EXPECT_EQ(key_bytes(by_text, 0, 5), hex("1111111111"));
  EXPECT_FALSE(by_text.default_key_index.has_value());
}

TEST_F(DeriveWepKeys, BlobsAreDecipheredFirst) {
  const std::string phrase_blob = encipher_key_blob(bytes_of("my phrase"), KeyBlobKind::adapter, keying);
  EXPECT_EQ(all_keys(derive_wep_keys(sources(phrase_blob, "", 13)), 13),
            all_keys(keys_from_pass_phrase(bytes_of("my phrase"), 13), 13));

  // A key-text blob holds the key bytes themselves, not hexadecimal text.
  const auto raw = hex("0a0b0c0d0e 1a1b1c1d1e 2a2b2c2d2e 3a3b3c3d3e");
  const std::string key_blob = encipher_key_blob(raw, KeyBlobKind::anonymous, {});
  EXPECT_EQ(all_keys(derive_wep_keys(sources("", key_blob, 5)), 5), raw);
}

TEST_F(DeriveWepKeys, TextThatDoesNotOpenAsABlobIsTakenAsItStands) {
  // A typed pass phrase may start with a marker letter.
  EXPECT_EQ(all_keys(derive_wep_keys(sources("mysecret", "", 5)), 5),
            all_keys(keys_from_pass_phrase(bytes_of("mysecret"), 5), 5));
  // A blob written for another adapter does not open here.
  KeyBlobKeying other = keying;
  other.address[5] ^= 1;
  const std::string foreign = encipher_key_blob(bytes_of("my phrase"), KeyBlobKind::adapter, other);
  EXPECT_NE(all_keys(derive_wep_keys(sources(foreign, "", 13)), 13),
            all_keys(keys_from_pass_phrase(bytes_of("my phrase"), 13), 13));
}

}  // namespace
}  // namespace core
