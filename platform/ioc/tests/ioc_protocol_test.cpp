/*
 * Checks the message codec on its own. Requests and replies come back from emit and parse
 * unchanged, the parsers name the exact refusal for each kind of damage, and adapter lists
 * round-trip while any cut or overlong text is refused.
 */
#include "platform/ioc/ioc_protocol.h"

#include <gtest/gtest.h>

namespace platform::ioc {
namespace {

TEST(IocProtocolTest, MessagesComeBackAsEmitted) {
  const Request request{Kind::kRequest, 0xFF020197, {1, 2, 3}};
  const auto bytes = emit(request);
  EXPECT_EQ(bytes.size(), kRequestHeader + 3);
  // The code 0xFF020197 appears as 97 01 02 FF and the data length 3 as 03 00 00 00, so the header
  // fields are little-endian.
  EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 16)),
            (std::vector<std::uint8_t>{0x4B, 0x49, 0x4F, 0x43, 3, 0, 0, 0, 0x97, 0x01, 0x02, 0xFF, 3, 0, 0, 0}));
  const auto back = std::get<Request>(parse_request(bytes));
  EXPECT_EQ(back.kind, request.kind);
  EXPECT_EQ(back.code, request.code);
  EXPECT_EQ(back.data, request.data);

  const Reply reply{Kind::kRequest, 0xC0010016, 2, 12, {9, 8}};
  const auto r = std::get<Reply>(parse_reply(emit(reply)));
  EXPECT_EQ(r.status, reply.status);
  EXPECT_EQ(r.done, 2u);
  EXPECT_EQ(r.needed, 12u);
  EXPECT_EQ(r.data, reply.data);
}

TEST(IocProtocolTest, MessagesThatDoNotAddUpAreRefused) {
  const auto good = emit(Request{Kind::kOpen, 0, {'0', '0', '0', '0'}});
  auto with = [&](std::size_t at, std::uint8_t value) {
    auto b = good;
    b[at] = value;
    return b;
  };
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
  auto longer = good;
  longer.push_back(0);
  std::vector<std::uint8_t> huge = emit(Request{Kind::kRequest, 1, {}});
  // These bytes rewrite the little-endian length field; the refusal is kTooLong rather than
  // kLength, so the claimed size is judged before the data on hand.
  huge[12] = 0x06;  // claims 65542 bytes, one more than the largest buffer
  huge[13] = 0x00;
  huge[14] = 0x01;
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Refusal refusal;
  } cases[] = {
      {"empty", {}, Refusal::kShort},
      {"header cut", cut(15), Refusal::kShort},
      {"data cut", cut(18), Refusal::kLength},
      {"extra byte", longer, Refusal::kLength},
      {"magic", with(0, 0), Refusal::kMagic},
      {"kind 0", with(4, 0), Refusal::kKind},
      {"kind 4", with(4, 4), Refusal::kKind},
      {"padding", with(6, 1), Refusal::kKind},
      {"too long", huge, Refusal::kTooLong},
  };
  // Fifteen bytes stop inside the header and give kShort; eighteen hold a header but only part of
  // the four data bytes, so they give kLength.
  for (const auto& c : cases) {
    const auto parsed = parse_request(c.bytes);
    ASSERT_TRUE(std::holds_alternative<Refusal>(parsed)) << c.what;
    EXPECT_EQ(std::get<Refusal>(parsed), c.refusal) << c.what;
  }
  EXPECT_TRUE(std::holds_alternative<Refusal>(parse_reply(good))) << "a request is no reply";
}

TEST(IocProtocolTest, AdapterListsRoundTripAndBrokenOnesAreRefused) {
  const std::vector<AdapterEntry> adapters = {{"0000", "Card one", "System\\A"}, {"KORALNDS2", "", "P"}};
  const auto bytes = emit_adapters(adapters);
  EXPECT_EQ(parse_adapters(bytes), adapters);
  EXPECT_EQ(parse_adapters({}), std::vector<AdapterEntry>{});
  // Cut anywhere but after a whole entry, the list is refused.
  const std::size_t first_entry = 2 + 4 + 2 + 8 + 2 + 8;
  for (std::size_t n = 1; n < bytes.size(); ++n) {
    const auto cut = parse_adapters(std::span(bytes.data(), n));
    if (n == first_entry) {
      ASSERT_TRUE(cut);
      EXPECT_EQ(*cut, std::vector<AdapterEntry>{adapters[0]});
    } else {
      EXPECT_FALSE(cut) << n;
    }
  }
  // The length is whole and all 260 bytes follow, so the refusal comes from the length limit
  // alone.
  std::vector<std::uint8_t> overlong = {0x04, 0x01};  // a text of 260 bytes
  overlong.resize(2 + 260, 'x');
  EXPECT_FALSE(parse_adapters(overlong));
}

}  // namespace
}  // namespace platform::ioc
