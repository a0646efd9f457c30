#include "drivers/core/wep/rc4.h"

#include <gtest/gtest.h>

// OpenSSL's low-level RC4 is deprecated but still the simplest oracle.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>

#include "drivers/core/wep/tests/test_bytes.h"

namespace core {
namespace {

using test::hex;

std::vector<std::uint8_t> key_stream(std::span<const std::uint8_t> key, std::size_t n) {
  Rc4State st = rc4_schedule(key);
  std::vector<std::uint8_t> out(n, 0);
  rc4_apply(st, out);
  return out;
}

struct Rc4Vector {
  const char* key;
  std::size_t offset;
  const char* stream;
};

// From RFC 6229: the 40-bit and 128-bit counting keys and one random 40-bit key.
constexpr Rc4Vector rfc6229_vectors[] = {
    {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
    {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
    {"0102030405", 4080, "068326a2118416d21f9d04b2cd1ca050"},
    {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
    {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    {"833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
    {"833222772a", 4080, "6349d126a37afcba89794f9804914fdc"},
};

TEST(Rc4, KeyStreamMatchesRfc6229) {
  for (const auto& v : rfc6229_vectors) {
    const auto stream = key_stream(hex(v.key), v.offset + 16);
    EXPECT_EQ(std::vector<std::uint8_t>(stream.begin() + v.offset, stream.end()), hex(v.stream))
        << "key " << v.key << " offset " << v.offset;
  }
}

// WEP keys are 8 or 16 bytes with the IV; the stream must also continue
// correctly across calls of any length, in place or not.
TEST(Rc4, AgreesWithOpenSslForWepKeysAcrossCalls) {
  for (std::size_t key_length : {8u, 16u, 1u, 256u}) {
    const auto key = test::random_bytes(key_length, 7 + key_length);
    const auto data = test::random_bytes(3000, 11);

    RC4_KEY oracle;
    RC4_set_key(&oracle, static_cast<int>(key.size()), key.data());
    std::vector<std::uint8_t> expected(data.size());
    RC4(&oracle, data.size(), data.data(), expected.data());

    Rc4State st = rc4_schedule(key);
    std::vector<std::uint8_t> out(data.size());
    std::size_t at = 0;
    for (std::size_t step = 0; at < data.size(); step = (step * 7 + 5) % 300) {
      const std::size_t take = std::min(step, data.size() - at);
      rc4_apply(st, std::span(data).subspan(at, take), std::span(out).subspan(at, take));
      at += take;
    }
    EXPECT_EQ(out, expected) << "key length " << key_length;

    std::vector<std::uint8_t> in_place = data;
    Rc4State again = rc4_schedule(key);
    rc4_apply(again, in_place);
    EXPECT_EQ(in_place, expected) << "in place, key length " << key_length;
  }
}

TEST(Rc4, ScheduleOfTwoPiecesEqualsScheduleOfTheJoinedKey) {
  const auto iv = hex("abcdef");
  const auto secret = hex("0102030405060708090a0b0c0d");
  std::vector<std::uint8_t> joined = iv;
  joined.insert(joined.end(), secret.begin(), secret.end());
  const Rc4State a = rc4_schedule(iv, secret);
  const Rc4State b = rc4_schedule(joined);
  EXPECT_EQ(a.s, b.s);
  EXPECT_EQ(a.i, 0);
  EXPECT_EQ(a.j, 0);
}

}  // namespace
}  // namespace core
