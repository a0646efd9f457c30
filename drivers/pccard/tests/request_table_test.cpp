// Every identifier of the supported list, sent as a query with a buffer that
// is one byte short, exact, and longer than needed: the status, the bytes
// written or read and the bytes needed, no byte touched past what the
// request answers, and an adapter that still answers afterwards.
#include <iomanip>
#include <sstream>

#include "drivers/core/requests/mib_requests.h"
#include "drivers/pccard/tests/request_rig.h"

namespace pccard_test {
namespace {

// Picks the branch of ShortExactAndLongBuffers for a row. Refused is tested at lengths 0 and 3,
// which succeed with nothing done, and at 4 and 64, which are too short with 4 needed. Any is
// tested at lengths 0, 1, 7 and 64.
enum class Fit {
  AtLeast,  // longer buffers succeed with the same answer
  Exactly,  // any other length is short
  Any,      // every length succeeds and is taken whole (up to a cap)
  Refused,  // shorter buffers get nothing; from `size` on the buffer is too short
};

struct Row {
  // Only oid and size are required, so most table entries are just {oid, size, request} or {oid,
  // size, request, value}.
  Row(NDIS_OID o, unsigned n, std::vector<std::uint8_t> in = {}, std::optional<std::uint32_t> v = std::nullopt,
      Fit f = Fit::AtLeast, NDIS_STATUS s = NDIS_STATUS_SUCCESS)
      : oid(o), size(n), request(std::move(in)), value(v), fit(f), status(s) {}

  NDIS_OID oid;
  unsigned size;                       // bytes answered or taken
  std::vector<std::uint8_t> request;   // what the caller puts in first
  std::optional<std::uint32_t> value;  // the u32 answer, where it is fixed
  // AtLeast also means a buffer 16 bytes longer must give the same status, count and leading bytes
  // as the exact one.
  Fit fit = Fit::AtLeast;
  NDIS_STATUS status = NDIS_STATUS_SUCCESS;  // with an exact buffer
};

// Makes failure messages and parameter printouts show the identifier's name rather than the Row's
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << core::oid_name(r.oid);
}

// Fills every byte after the request, so any byte that no longer equals it was written by the
// adapter.
constexpr std::uint8_t kSentinel = 0xEE;

// Built fresh on each call; both the parameterized suite and the coverage test read it.
std::vector<Row> rows() {
  using V = std::vector<std::uint8_t>;
  // A 4-byte request, a zero word then the record id. The row's answer is 16 bytes, so an exact
  // buffer holds 12 sentinel bytes after the request.
  const V record_serial = le16(0) + le16(core::rid::kAdapterSerial);  // 7 words: 16 bytes
  // Three words, 6 bytes, matching the 6 the OID_PRIV_SET_RECORD row expects to be taken.
  const V rts_record = le16(2) + le16(core::rid::kRtsThreshold) + le16(500);
  // Four words, 8 bytes, matching the OID_PRIV_COMMAND row's size of 8.
  const V inquire = le16(core::cmd::kInquire) + le16(core::cmd::kInquireStatistics) + le16(0) + le16(0);
  // 4 + 2 + 4 = 10 bytes, the size given for each row that sends it.
  const V aux_block = le32(0x00001000) + le16(4) + V{1, 2, 3, 4};
  // The value 1 as a little-endian 32-bit word.
  const V one_on{1, 0, 0, 0};
  // Every row with a value has size 4, so reading the u32 at offset 0 of the exact answer stays
  // inside the buffer. OID_PRIV_RESERVED_18A is the one Any row with a failing status, so its
  // expected count is 0 at every length.
  return {
      {OID_GEN_SUPPORTED_LIST, 352, {}},
      {OID_GEN_HARDWARE_STATUS, 4, {}, 0},
      {OID_GEN_MEDIA_SUPPORTED, 4, {}, 0},
      {OID_GEN_MEDIA_IN_USE, 4, {}, 0},
      {OID_GEN_MAXIMUM_LOOKAHEAD, 4, {}, 1500},
      {OID_GEN_MAXIMUM_FRAME_SIZE, 4, {}, 1500},
      {OID_GEN_LINK_SPEED, 4, {}, 110000},
      {OID_GEN_TRANSMIT_BUFFER_SPACE, 4, {}, 8192},
      {OID_GEN_RECEIVE_BUFFER_SPACE, 4, {}, 8192},
      {OID_GEN_TRANSMIT_BLOCK_SIZE, 4, {}, 1514},
      {OID_GEN_RECEIVE_BLOCK_SIZE, 4, {}, 1514},
      {OID_GEN_VENDOR_ID, 4, {}, 0x004F4B02},
      {OID_GEN_VENDOR_DESCRIPTION, 37, {}},
      {OID_GEN_CURRENT_PACKET_FILTER, 4, {}, 0},
      {OID_GEN_CURRENT_LOOKAHEAD, 4, {}, 1500},
      {OID_GEN_DRIVER_VERSION, 2, {}},
      {OID_GEN_MAXIMUM_TOTAL_SIZE, 4, {}, 1514},
      {OID_GEN_PROTOCOL_OPTIONS, 0, {}, std::nullopt, Fit::Any},
      {OID_GEN_MAC_OPTIONS, 4, {}, 0x0F},
      {OID_GEN_MEDIA_CONNECT_STATUS, 4, {}, 1},
      {OID_GEN_MAXIMUM_SEND_PACKETS, 4, {}, 3},
      {OID_GEN_VENDOR_DRIVER_VERSION, 4, {}, 0x0001071D},
      {OID_GEN_SUPPORTED_GUIDS, 0, {}},
      {OID_GEN_MEDIA_CAPABILITIES, 4, {}, 3},
      {OID_GEN_PHYSICAL_MEDIUM, 4, {}, 0},
      {OID_GEN_XMIT_OK, 4, {}, 0},
      {OID_GEN_RCV_OK, 4, {}, 0},
      {OID_GEN_XMIT_ERROR, 4, {}, 0},
      {OID_GEN_RCV_ERROR, 4, {}, 0},
      {OID_GEN_RCV_NO_BUFFER, 4, {}, 0},
      {OID_802_3_PERMANENT_ADDRESS, 6, {}},
      {OID_802_3_CURRENT_ADDRESS, 6, {}},
      {OID_802_3_MULTICAST_LIST, 0, {}},
      {OID_802_3_MAXIMUM_LIST_SIZE, 4, {}, 32},
      {OID_802_3_MAC_OPTIONS, 4, {}, 0},
      {OID_802_3_RCV_ERROR_ALIGNMENT, 4, {}, 0},
      {OID_802_3_XMIT_ONE_COLLISION, 4, {}, 0},
      {OID_802_3_XMIT_MORE_COLLISIONS, 4, {}, 0},
      {OID_PNP_SET_POWER, 4, one_on},
      {OID_PNP_QUERY_POWER, 0, {}},
      {OID_PNP_CAPABILITIES, 16, {}},
      {OID_PRIV_RECORD, 16, record_serial},
      {OID_PRIV_GET_RECORD, 16, record_serial},
      {OID_PRIV_SET_RECORD, 6, rts_record},
      {OID_PRIV_CONFIG_MEMORY, 0, {}, std::nullopt, Fit::Any},
      {OID_PRIV_GET_CONFIG_MEMORY, 0, {}, std::nullopt, Fit::Any},
      {OID_PRIV_SET_CONFIG_MEMORY, 0, {}, std::nullopt, Fit::Any},
      {OID_PRIV_COMMAND, 8, inquire},
      {OID_PRIV_AUX_PORT_ENABLE, 0, {}},
      {OID_PRIV_AUX_PORT_DISABLE, 0, {}},
      {OID_PRIV_GET_AUX_MEMORY, 10, aux_block},
      {OID_PRIV_QUIESCE, 0, {}},
      {OID_PRIV_QUIESCE2, 0, {}},
      {OID_PRIV_INTERFACE_VERSION, 4, {}, 0x00010001},
      {OID_PRIV_RESERVED_18A, 0, {}, std::nullopt, Fit::Any, NDIS_STATUS_INVALID_OID},
      {OID_PRIV_DOWNLOAD_VOLATILE, 10, aux_block},
      {OID_PRIV_DOWNLOAD_NONVOLATILE, 10, aux_block},
      {OID_PRIV_GET_STATISTICS, 176, {}},
      {OID_PRIV_REGISTER_DUMP, 54, {}},
      {OID_PRIV_MIB, 13, mib_record(core::mib::kPhyType)},
      {OID_PRIV_GET_MIB, 13, mib_record(core::mib::kPhyType)},
      {OID_PRIV_SET_MIB, 14, mib_record(core::mib::kRtsThreshold, le16(1000))},
      {OID_PRIV_NETWORK_TYPE, 1, {}},
      {OID_PRIV_GET_NETWORK_TYPE, 1, {}},
      {OID_PRIV_SET_NETWORK_TYPE, 1, {1}},
      {OID_PRIV_CURRENT_BSSID, 6, {}},
      {OID_PRIV_FIRMWARE_VERSION, 4, {}, 0x02010703},
      {OID_PRIV_FIRMWARE_IDENTITY, 12, {}},
      {OID_PRIV_RESET, 0, {}},
      {OID_PRIV_LINK_STATE, 2, {}},
      {OID_PRIV_ENCAPSULATION, 1, {}},
      {OID_PRIV_GET_ENCAPSULATION, 1, {}},
      {OID_PRIV_SET_ENCAPSULATION, 1, {2}},
      {OID_PRIV_WEP, 1, {}},
      {OID_PRIV_GET_WEP, 1, {}},
      {OID_PRIV_SET_WEP, 1, {2}},
      {OID_PRIV_TX_RATE, 2, {}},
      {OID_PRIV_GET_TX_RATE, 2, {}},
      {OID_PRIV_SET_TX_RATE, 2, le16(0x0F)},
      {OID_PRIV_LINK_QUALITY, 1, {}},
      {OID_PRIV_SIGNAL_LEVEL, 1, {}},
      {OID_PRIV_DRIVER_DATE, 11, {}},
      {OID_PRIV_CHANNEL_LIST, 2, {}},
      {OID_PRIV_GET_RADIO, 4, {}, 1},
      {OID_PRIV_SET_RADIO, 4, one_on},
      {OID_PRIV_ADAPTER_SERIAL, 12, {}},
      {OID_PRIV_ECHO, 4, {1, 2, 3, 4}},
      {OID_PRIV_RESERVED_102, 4, {}, std::nullopt, Fit::Refused},
  };
}

// The caller's buffer of `length` bytes: the request first, then sentinels.
std::vector<std::uint8_t> buffer_of(const Row& row, std::size_t length) {
  // If length is below the request's size the request is cut off: rts_record at length 5 keeps
  // only its first 5 bytes.
  std::vector<std::uint8_t> b(length, kSentinel);
  std::copy_n(row.request.begin(), std::min(length, row.request.size()), b.begin());
  return b;
}

class RequestTableTest : public RequestRig, public ::testing::WithParamInterface<Row> {};

// Each row's first query runs on a freshly initialized adapter; the ASSERT stops the case if
// initialization fails.
TEST_P(RequestTableTest, ShortExactAndLongBuffers) {
  const Row& row = GetParam();
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);

  if (row.fit == Fit::Refused) {
    for (std::size_t length : {0u, 3u}) {
      const Answer a = query(row.oid, buffer_of(row, length));
      EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS) << "length " << length;
      EXPECT_EQ(a.done, 0u);
    }
    // The fixed 4 matches the size of the table's only Refused row.
    for (std::size_t length : {4u, 64u}) {
      const Answer a = query(row.oid, buffer_of(row, length));
      EXPECT_EQ(a.status, NDIS_STATUS_BUFFER_TOO_SHORT) << "length " << length;
      EXPECT_EQ(a.needed, 4u);
    }
  } else if (row.fit == Fit::Any) {
    for (std::size_t length : {0u, 1u, 7u, 64u}) {
      const Answer a = query(row.oid, buffer_of(row, length));
      EXPECT_EQ(a.status, row.status) << "length " << length;
      // A successful Any row takes the whole buffer, so length 64 gives done and needed of 64; a
      // failing one takes nothing.
      const unsigned taken = row.status == NDIS_STATUS_SUCCESS ? static_cast<unsigned>(length) : 0;
      EXPECT_EQ(a.done, taken) << "length " << length;
      EXPECT_EQ(a.needed, taken) << "length " << length;
    }
  } else {
    // size is unsigned, so size - 1 for a size-0 row would wrap to a huge length; those rows skip
    // the short case.
    if (row.size > 0) {
      const Answer a = query(row.oid, buffer_of(row, row.size - 1));
      EXPECT_EQ(a.status, NDIS_STATUS_BUFFER_TOO_SHORT);
      EXPECT_EQ(a.done, 0u);
      EXPECT_EQ(a.needed, row.size);
      // A fresh buffer_of with the same length is exactly what was passed in, so equality shows no
      // byte changed.
      EXPECT_EQ(a.bytes, buffer_of(row, row.size - 1)) << "a short buffer is left as it was";
    }
    const Answer exact = query(row.oid, buffer_of(row, row.size));
    EXPECT_EQ(exact.status, row.status);
    EXPECT_EQ(exact.done, row.size);
    EXPECT_EQ(exact.needed, row.size);
    if (row.value) {
      EXPECT_EQ(u32_at(exact.bytes, 0), *row.value);
    }

    // 16 extra bytes of sentinels give room to catch writes past the answer.
    const std::size_t long_length = row.size + 16;
    const Answer longer = query(row.oid, buffer_of(row, long_length));
    if (row.fit == Fit::Exactly) {
      EXPECT_EQ(longer.status, NDIS_STATUS_BUFFER_TOO_SHORT);
      EXPECT_EQ(longer.needed, row.size);
    } else {
      EXPECT_EQ(longer.status, row.status);
      EXPECT_EQ(longer.done, row.size);
      EXPECT_EQ(longer.needed, row.size);
      // Only the first size bytes are compared; the tail is checked separately just below.
      EXPECT_TRUE(std::equal(longer.bytes.begin(), longer.bytes.begin() + row.size, exact.bytes.begin()))
          << "the answer does not depend on the room left";
      // Bytes the request itself fills are skipped, so a request longer than the answer is not
      // mistaken for a write.
      const auto untouched = std::max<std::size_t>(row.size, row.request.size());
      EXPECT_TRUE(std::all_of(longer.bytes.begin() + static_cast<std::ptrdiff_t>(untouched), longer.bytes.end(),
                              [](std::uint8_t b) { return b == kSentinel; }))
          << "nothing is written past the answer";
    }
  }

  // The adapter still answers.
  EXPECT_EQ(query(OID_PRIV_LINK_STATE, 2).status, NDIS_STATUS_SUCCESS);
}

// Every length from nothing to beyond the request's size, as a query and as a
// set: a short buffer always asks for more than it had, an answer never
// claims more than the buffer held, and the adapter keeps answering. Under
// the address sanitizer this also shows that no request reads or writes
// past the caller's buffer, whose allocation is exactly its length.
TEST_P(RequestTableTest, EveryLengthBothWays) {
  const Row& row = GetParam();
  ASSERT_EQ(initialize(), NDIS_STATUS_SUCCESS);
  std::vector<std::size_t> lengths;
  // Every length from 0 up to the size capped at 24, plus 8: size 352 gives 0..32 and size 4 gives
  // 0..12.
  for (std::size_t n = 0; n <= std::min<std::size_t>(row.size, 24) + 8; ++n) lengths.push_back(n);
  // Adds the lengths around large sizes, such as 351, 353 and 360 for size 352. For small sizes
  // they repeat lengths already listed, which only repeats requests. The guard again avoids the
  // wrapped size - 1 when size is 0.
  for (std::size_t n : {row.size - 1, row.size + 1, row.size + 8}) {
    if (row.size > 0) lengths.push_back(n);
  }
  for (const std::size_t length : lengths) {
    for (const bool as_set : {false, true}) {
      // query and set take their buffer by value, so each call gets its own allocation of exactly
      // length bytes.
      const auto buffer = buffer_of(row, length);
      const Answer a = as_set ? set(row.oid, buffer) : query(row.oid, buffer);
      const auto where = ::testing::Message() << (as_set ? "set" : "query") << " length " << length;
      EXPECT_LE(a.done, length) << where;
      if (a.status == NDIS_STATUS_BUFFER_TOO_SHORT) {
        EXPECT_EQ(a.done, 0u) << where;
        // A Refused row answers length 4 with 4 needed, so there needed can equal the buffer it
        // rejected.
        if (row.fit != Fit::Refused) {
          EXPECT_NE(a.needed, length) << where;
        }
      }
      // On success the bytes needed must match the bytes done, so no answer reports a remainder.
      if (a.status == NDIS_STATUS_SUCCESS) {
        EXPECT_EQ(a.needed, a.done) << where;
      }
    }
  }
  EXPECT_EQ(query(OID_PRIV_LINK_STATE, 2).status, NDIS_STATUS_SUCCESS);
  // After every length, both ways, request_nesting must be back at zero.
  EXPECT_EQ(adapter().request_nesting, 0u);
}

// gtest requires each case name to be unique and made of letters, digits and underscores, so every
// oid_name in the table must satisfy that.
INSTANTIATE_TEST_SUITE_P(SupportedList, RequestTableTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(core::oid_name(info.param.oid));
                         });

// Sorting both sides before comparing catches an identifier that is missing, extra or listed
// twice.
TEST(SupportedListTest, TheTableCoversEverySupportedIdentifierOnce) {
  std::vector<NDIS_OID> table;
  for (const auto& r : rows()) table.push_back(r.oid);
  // Copied into a vector so it can be sorted without touching the list itself.
  std::vector<NDIS_OID> listed(core::supported_oids().begin(), core::supported_oids().end());
  std::sort(table.begin(), table.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(table, listed);
}

}  // namespace
}  // namespace pccard_test
