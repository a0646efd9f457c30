#include "drivers/core/wep/wep_cipher.h"

#include <gtest/gtest.h>
#include <zlib.h>

// OpenSSL's low-level RC4 is deprecated but still the simplest oracle.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>

#include "drivers/core/wep/tests/test_bytes.h"

namespace core {
namespace {

using test::hex;

// 802.11 WEP put together from the oracles: RC4(IV | key) over the plaintext
// followed by its CRC-32, little-endian.
std::vector<std::uint8_t> reference_body(const std::array<std::uint8_t, 3>& iv, std::uint8_t key_id,
                                         std::span<const std::uint8_t> key, std::span<const std::uint8_t> plain) {
  std::vector<std::uint8_t> seed(iv.begin(), iv.end());
  seed.insert(seed.end(), key.begin(), key.end());
  std::vector<std::uint8_t> clear(plain.begin(), plain.end());
  const uLong icv = ::crc32(0, plain.data(), static_cast<uInt>(plain.size()));
  for (int k = 0; k < 4; ++k) clear.push_back(static_cast<std::uint8_t>(icv >> (8 * k)));

  RC4_KEY rc4;
  RC4_set_key(&rc4, static_cast<int>(seed.size()), seed.data());
  std::vector<std::uint8_t> body{iv[0], iv[1], iv[2], key_id};
  body.resize(4 + clear.size());
  RC4(&rc4, clear.size(), clear.data(), body.data() + 4);
  return body;
}

class WepCipherTest : public ::testing::Test {
 protected:
  WepCipherTest() {
    slots.install(0, hex("0102030405060708090a0b0c0d"));
    slots.install(2, hex("f0e1d2c3b4a5968778695a4b3c"));
  }

  std::vector<std::uint8_t> encrypt(std::uint8_t key_index, std::span<const std::uint8_t> plain,
                                    std::array<std::uint8_t, 3> iv = {0x01, 0x02, 0x03}) {
    std::vector<std::uint8_t> out(plain.size() + wep_overhead_bytes);
    const std::size_t n =
        wep_encrypt(cache, iv, wep_key_id_byte(key_index), slots.key(key_index, key_length), plain, out);
    EXPECT_EQ(n, out.size());
    return out;
  }

  Rc4ScheduleCache cache;
  WepKeySlots slots;
  std::size_t key_length = 13;
};

TEST_F(WepCipherTest, EncryptionMatchesTheReferenceConstruction) {
  for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 63u, 1500u}) {
    for (std::size_t kl : {5u, 13u}) {
      key_length = kl;
      const auto plain = test::random_bytes(length, static_cast<std::uint32_t>(length + kl));
      const std::array<std::uint8_t, 3> iv{0xAB, 0xCD, static_cast<std::uint8_t>(length)};
      EXPECT_EQ(encrypt(2, plain, iv), reference_body(iv, 0x80, slots.key(2, kl), plain))
          << length << " bytes, " << kl << "-byte key";
    }
  }
}

// Both ways of computing the ICV, over every length through the word steps,
// the byte tail and the fold's block boundaries, at every alignment of the
// plaintext and the output: encryption equals RC4 then CRC-32 done apart,
// and decryption gives the plaintext back.
TEST_F(WepCipherTest, EveryLengthAndAlignmentMatchesTheReferenceBothWays) {
  const auto data = test::random_bytes(1600, 11);
  const std::array<std::uint8_t, 3> iv{0x10, 0x20, 0x30};
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 140; ++n) lengths.push_back(n);
  for (std::size_t n : {255u, 256u, 257u, 1499u, 1500u, 1501u}) lengths.push_back(n);
  for (WepCrc crc : {WepCrc::fastest, WepCrc::table}) {
    for (std::size_t align = 0; align < 8; ++align) {
      for (std::size_t n : lengths) {
        const auto plain = std::span(data).subspan(align, n);
        std::vector<std::uint8_t> out(n + wep_overhead_bytes + 8);
        const auto body = std::span(out).subspan(7 - align % 8, n + wep_overhead_bytes);
        ASSERT_EQ(wep_encrypt(cache, iv, wep_key_id_byte(0), slots.key(0, 13), plain, body, crc), body.size());
        const auto expected = reference_body(iv, 0x00, slots.key(0, 13), plain);
        ASSERT_TRUE(std::equal(body.begin(), body.end(), expected.begin(), expected.end()))
            << n << " bytes at " << align << (crc == WepCrc::table ? ", tables" : ", fastest");
        const auto opened = wep_decrypt(cache, slots, 13, body, crc);
        ASSERT_EQ(opened.status, WepDecryptStatus::ok) << n << " bytes at " << align;
        ASSERT_TRUE(std::equal(plain.begin(), plain.end(), body.begin() + wep_iv_header_bytes))
            << n << " bytes at " << align;
      }
    }
  }
}

TEST_F(WepCipherTest, DecryptsWhatItEncryptedWithTheKeyTheHeaderNames) {
  for (std::uint8_t key_index : {0, 2}) {
    for (std::size_t length : {0u, 5u, 8u, 1500u}) {
      const auto plain = test::random_bytes(length, 99);
      auto body = encrypt(key_index, plain);
      if (length > 0) {
        ASSERT_NE(std::vector<std::uint8_t>(body.begin() + 4, body.end() - 4), plain) << "not encrypted";
      }
      const WepDecryptResult r = wep_decrypt(cache, slots, key_length, body);
      ASSERT_EQ(r.status, WepDecryptStatus::ok) << "key " << int{key_index} << ", " << length << " bytes";
      EXPECT_EQ(r.plaintext_bytes, length);
      EXPECT_EQ(std::vector<std::uint8_t>(body.begin() + 4, body.begin() + 4 + length), plain);
    }
  }
}

TEST_F(WepCipherTest, RefusesABodyWhoseIcvDoesNotMatch) {
  const auto plain = test::random_bytes(200, 4);
  for (std::size_t flip : {4u, 100u, 203u, 204u, 207u}) {
    auto body = encrypt(0, plain);
    body[flip] ^= 0x01;
    EXPECT_EQ(wep_decrypt(cache, slots, key_length, body).status, WepDecryptStatus::bad_icv) << "byte " << flip;
  }
  // Same frame with the right bytes but the wrong installed key.
  auto body = encrypt(0, plain);
  body[3] = wep_key_id_byte(2);
  EXPECT_EQ(wep_decrypt(cache, slots, key_length, body).status, WepDecryptStatus::bad_icv);
}

TEST_F(WepCipherTest, RefusesKeysNotInstalledAndBodiesTooShort) {
  auto body = encrypt(0, test::random_bytes(40, 8));
  body[3] = wep_key_id_byte(1);
  EXPECT_EQ(wep_decrypt(cache, slots, key_length, body).status, WepDecryptStatus::key_not_installed);

  for (std::size_t n = 0; n < wep_overhead_bytes; ++n) {
    std::vector<std::uint8_t> stub(n, 0);
    EXPECT_EQ(wep_decrypt(cache, slots, key_length, stub).status, WepDecryptStatus::too_short) << n;
  }
}

TEST_F(WepCipherTest, EncryptionRefusesAnOutputAreaTooSmall) {
  const auto plain = test::random_bytes(100, 1);
  std::vector<std::uint8_t> out(plain.size() + wep_overhead_bytes - 1, 0xEE);
  EXPECT_EQ(wep_encrypt(cache, std::array<std::uint8_t, 3>{1, 2, 3}, 0, slots.key(0, 13), plain, out), 0u);
  EXPECT_EQ(out, std::vector<std::uint8_t>(out.size(), 0xEE));
}

}  // namespace
}  // namespace core
