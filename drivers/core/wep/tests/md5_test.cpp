#include "drivers/core/wep/md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "drivers/core/wep/tests/test_bytes.h"

namespace core {
namespace {

using test::bytes_of;
using test::hex;

struct Md5Vector {
  const char* message;
  const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
constexpr Md5Vector rfc1321_vectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, MatchesTheRfc1321Suite) {
  for (const auto& v : rfc1321_vectors) {
    const Md5Digest d = md5(bytes_of(v.message));
    EXPECT_EQ(std::vector<std::uint8_t>(d.begin(), d.end()), hex(v.digest)) << '"' << v.message << '"';
  }
}

Md5Digest openssl_md5(std::span<const std::uint8_t> data) {
  Md5Digest d{};
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), d.data(), &n, EVP_md5(), nullptr);
  return d;
}

// Lengths around the padding boundaries (55, 56, 64) and several blocks,
// fed whole and in uneven pieces, against OpenSSL.
TEST(Md5, AgreesWithOpenSslAcrossPaddingBoundariesAndPieces) {
  for (std::size_t n = 0; n <= 200; ++n) {
    const auto data = test::random_bytes(n, static_cast<std::uint32_t>(n));
    const Md5Digest expected = openssl_md5(data);
    EXPECT_EQ(md5(data), expected) << "length " << n;

    Md5 pieces;
    std::span<const std::uint8_t> rest(data);
    for (std::size_t step = 1; !rest.empty(); step = step * 3 % 71 + 1) {
      const std::size_t take = std::min(step, rest.size());
      pieces.update(rest.first(take));
      rest = rest.subspan(take);
    }
    EXPECT_EQ(pieces.finish(), expected) << "length " << n << " in pieces";
  }
}

TEST(Md5, StartsOverAfterFinish) {
  Md5 h;
  h.update(bytes_of("first message"));
  (void)h.finish();
  h.update(bytes_of("abc"));
  EXPECT_EQ(h.finish(), md5(bytes_of("abc")));
}

}  // namespace
}  // namespace core
