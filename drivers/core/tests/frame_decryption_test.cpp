/*
 * Tests take_encrypted_frame from a parsed receive descriptor through to the frame that is
 * indicated. The fixture WEP-encrypts a plaintext into `buffer` behind a descriptor. take then
 * supplies a read callback that copies from that buffer and counts its calls. The result lands in
 * `area`, and fragment state stays in `reassembly` across calls within one test, so calls must
 * follow the fragment order being tested. The cases cover header conversion, bad ICV against
 * unusable keys, in-order reassembly and its rejections, and length limits enforced before any
 * read.
 */
#include "drivers/core/receive/frame_decryption.h"

#include <gtest/gtest.h>

#include <numeric>

#include "drivers/core/tests/receive_frame_bytes.h"
#include "drivers/core/wep/wep_cipher.h"

namespace core {
namespace {

using test::received_frame_bytes;
using test::ReceivedFrameSetup;
using test::snap_payload;

const MacAddress kPeer = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const MacAddress kStranger = {0x02, 0x11, 0x22, 0x33, 0x44, 0x66};
const MacAddress kUs = {0x02, 0x4B, 0x4F, 0x52, 0x41, 0x4C};

std::vector<std::uint8_t> bytes_counting(std::size_t n, std::uint8_t from = 0) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

class FrameDecryptionTest : public ::testing::Test {
 protected:
  // Slot 1 is installed and slot 2 only stored. Frames under key 2, like those under the unknown
  // key 3, must be dropped rather than decrypted.
  FrameDecryptionTest() {
    slots.install(1, key);
    // Key 2 is known but was never installed.
    slots.store(2, key);
  }

  // One fragment: the WEP body of `plaintext` behind a descriptor.
  ReceiveDescriptor fragment(const std::vector<std::uint8_t>& plaintext, std::uint16_t sequence_control,
                             bool more, std::uint8_t key_index = 1, MacAddress transmitter = kPeer) {
    std::vector<std::uint8_t> body(plaintext.size() + wep_overhead_bytes);
    // The last IV byte follows the low byte of sequence_control, so fragments in one test are
    // encrypted under different IVs.
    const std::array<std::uint8_t, 3> iv = {0x10, 0x20, static_cast<std::uint8_t>(sequence_control)};
    wep_encrypt(cache, iv, wep_key_id_byte(key_index), key, plaintext, body);
    ReceivedFrameSetup s;
    s.frame_control = static_cast<std::uint16_t>(frame_control::kDataType | frame_control::kWep |
                                                 (more ? frame_control::kMoreFragments : 0));
    s.address1 = kUs;
    s.address2 = transmitter;
    s.sequence_control = sequence_control;
    s.destination = kUs;
    s.source = transmitter;
    s.payload = body;
    // Each call overwrites `buffer`, and take reads whatever it holds now. A descriptor must
    // therefore be taken before the next fragment is built, and changing `buffer` after parsing
    // changes what is decrypted.
    buffer = received_frame_bytes(s);
    return *ReceiveDescriptor::parse(buffer);
  }

  FragmentOutcome take(const ReceiveDescriptor& d) {
    // Reset on each call, so a test can show that a refused frame was never read.
    reads = 0;
    auto read = [this](std::span<std::uint8_t> out) {
      ++reads;
      // The read fails instead of copying past the end of the bytes behind the descriptor.
      if (frame_desc::kBytes + out.size() > buffer.size()) return false;
      std::copy_n(buffer.begin() + frame_desc::kBytes, out.size(), out.begin());
      return true;
    };
    return take_encrypted_frame(d, read, area, reassembly, DecryptionKeys{cache, slots, key.size()});
  }

  std::vector<std::uint8_t> indicated() const {
    std::vector<std::uint8_t> frame(area.header.begin(), area.header.end());
    const auto p = area.payload();
    frame.insert(frame.end(), p.begin(), p.end());
    return frame;
  }

  // Builds the expected Ethernet frame: destination kUs, then the source, then the type or length
  // big-endian, then the data.
  static std::vector<std::uint8_t> ethernet(std::uint16_t type_or_length, const std::vector<std::uint8_t>& data,
                                            MacAddress source = kPeer) {
    std::vector<std::uint8_t> f(kEthernetHeaderBytes + data.size());
    std::copy(kUs.begin(), kUs.end(), f.begin());
    std::copy(source.begin(), source.end(), f.begin() + 6);
    f[12] = static_cast<std::uint8_t>(type_or_length >> 8);
    f[13] = static_cast<std::uint8_t>(type_or_length);
    std::copy(data.begin(), data.end(), f.begin() + kEthernetHeaderBytes);
    return f;
  }

  const std::array<std::uint8_t, 5> key = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
  Rc4ScheduleCache cache;
  WepKeySlots slots;
  ReceiveArea area;
  Reassembly reassembly;
  std::vector<std::uint8_t> buffer;
  int reads = 0;
};

TEST_F(FrameDecryptionTest, WholeFrameIsDecryptedAndItsHeaderTurnedIntoEthernet) {
  const auto data = bytes_counting(100);
  ASSERT_EQ(take(fragment(snap_payload(0x0800, data), 0x0120, false)), FragmentOutcome::complete);
  EXPECT_EQ(indicated(), ethernet(0x0800, data));

  ASSERT_EQ(take(fragment(snap_payload(0x8137, data, 0xF8), 0x0130, false)), FragmentOutcome::complete);
  EXPECT_EQ(indicated(), ethernet(0x8137, data));

  // Bridged IPX keeps its RFC 1042 header and gets an 802.3 length.
  const auto bridged = snap_payload(0x8137, data);
  ASSERT_EQ(take(fragment(bridged, 0x0140, false)), FragmentOutcome::complete);
  // The kept 8-byte header plus 100 data bytes gives an 802.3 length of 108.
  EXPECT_EQ(indicated(), ethernet(static_cast<std::uint16_t>(bridged.size()), bridged));
}

TEST_F(FrameDecryptionTest, BadIcvAndMissingKeyAreDroppedButOnlyTheIcvIsForCounting) {
  auto d = fragment(snap_payload(0x0800, bytes_counting(40)), 0x0200, false);
  // Flipping one ciphertext bit after the descriptor was parsed must make the ICV check fail.
  buffer[frame_desc::kBytes + 10] ^= 0x01;
  EXPECT_EQ(take(d), FragmentOutcome::bad_icv);

  // Neither the merely stored key 2 nor the absent key 3 yields bad_icv. Both are a plain drop.
  EXPECT_EQ(take(fragment(snap_payload(0x0800, bytes_counting(40)), 0x0210, false, 2)), FragmentOutcome::dropped);
  EXPECT_EQ(take(fragment(snap_payload(0x0800, bytes_counting(40)), 0x0220, false, 3)), FragmentOutcome::dropped);
}

// The three sequence controls share sequence number 0x050 and carry fragment numbers 0, 1 and 2.
// Only the first fragment's plaintext starts with the header that is turned into Ethernet.
TEST_F(FrameDecryptionTest, FragmentsInSequenceAreJoinedIntoOneFrame) {
  const auto data = bytes_counting(300);
  const auto plain = snap_payload(0x0800, data);
  const std::vector<std::uint8_t> p1(plain.begin(), plain.begin() + 120);
  const std::vector<std::uint8_t> p2(plain.begin() + 120, plain.begin() + 250);
  const std::vector<std::uint8_t> p3(plain.begin() + 250, plain.end());
  EXPECT_EQ(take(fragment(p1, 0x0500, true)), FragmentOutcome::awaiting_more);
  EXPECT_EQ(take(fragment(p2, 0x0501, true)), FragmentOutcome::awaiting_more);
  ASSERT_EQ(take(fragment(p3, 0x0502, false)), FragmentOutcome::complete);
  EXPECT_EQ(indicated(), ethernet(0x0800, data));
  // Completing the frame ends the reassembly.
  EXPECT_FALSE(reassembly.in_progress);
}

TEST_F(FrameDecryptionTest, FragmentThatDoesNotFollowIsDroppedAndTheFrameWaitsForTheOneThatDoes) {
  const auto data = bytes_counting(200);
  const auto plain = snap_payload(0x0806, data);
  const std::vector<std::uint8_t> p1(plain.begin(), plain.begin() + 80);
  const std::vector<std::uint8_t> p2(plain.begin() + 80, plain.begin() + 150);
  const std::vector<std::uint8_t> p3(plain.begin() + 150, plain.end());
  EXPECT_EQ(take(fragment(p1, 0x0700, true)), FragmentOutcome::awaiting_more);
  EXPECT_EQ(take(fragment(p2, 0x0701, true)), FragmentOutcome::awaiting_more);
  // Fragment 1 has already been accepted, so its repeat is dropped. Fragment 3 skips 2, and
  // fragment 2 from kStranger comes from the wrong transmitter. None of these ends the reassembly.
  EXPECT_EQ(take(fragment(p2, 0x0701, true)), FragmentOutcome::dropped);  // repeated
  EXPECT_EQ(take(fragment(p3, 0x0703, false)), FragmentOutcome::dropped);  // one skipped
  EXPECT_EQ(take(fragment(p3, 0x0702, false, 1, kStranger)), FragmentOutcome::dropped);
  EXPECT_TRUE(reassembly.in_progress);
  ASSERT_EQ(take(fragment(p3, 0x0702, false)), FragmentOutcome::complete);
  EXPECT_EQ(indicated(), ethernet(0x0806, data));
}

TEST_F(FrameDecryptionTest, LaterFragmentWithoutAFirstIsDroppedUnread) {
  // Fragment number 1 with no reassembly in progress is refused from the descriptor alone, before
  // any read.
  EXPECT_EQ(take(fragment(bytes_counting(50), 0x0801, false)), FragmentOutcome::dropped);
  EXPECT_EQ(reads, 0);
}

TEST_F(FrameDecryptionTest, LengthsBeyondTheReceiveAreaAreNeverRead) {
  ReceivedFrameSetup huge;
  huge.frame_control = frame_control::kDataType | frame_control::kWep;
  // A data length one byte beyond the receive area must be refused before the read callback runs.
  huge.data_length = static_cast<std::uint16_t>(ReceiveArea::kDataBytes + 1);
  const auto huge_bytes = received_frame_bytes(huge);
  EXPECT_EQ(take(*ReceiveDescriptor::parse(huge_bytes)), FragmentOutcome::dropped);
  EXPECT_EQ(reads, 0);

  // A plaintext of 1521 bytes that is not behind a header is too long to indicate.
  EXPECT_EQ(take(fragment(bytes_counting(kMaxReceivePayload + 1), 0x0910, false)), FragmentOutcome::dropped);
  // 1520 bytes behind a stripped header is the largest frame there is.
  const auto largest = bytes_counting(kMaxReceivePayload);
  // The plaintext is 8 + 1520 bytes; stripping the header leaves exactly kMaxReceivePayload.
  ASSERT_EQ(take(fragment(snap_payload(0x0800, largest), 0x0920, false)), FragmentOutcome::complete);
  EXPECT_EQ(area.length, kMaxReceivePayload);
}

// The first fragment leaves 1000 bytes after its header is stripped. Another 600 would make 1600,
// beyond kMaxReceivePayload, so that fragment is dropped and fragment 1 is still awaited. Another
// 520 makes exactly 1520.
TEST_F(FrameDecryptionTest, FragmentsThatWouldGrowTheFrameBeyondTheAreaAreDropped) {
  const auto plain = snap_payload(0x0800, bytes_counting(1000));
  EXPECT_EQ(take(fragment(plain, 0x0A00, true)), FragmentOutcome::awaiting_more);
  EXPECT_EQ(take(fragment(bytes_counting(600), 0x0A01, false)), FragmentOutcome::dropped);
  // The frame still completes with a fragment that fits.
  EXPECT_EQ(take(fragment(bytes_counting(520), 0x0A01, false)), FragmentOutcome::complete);
  EXPECT_EQ(area.length, kMaxReceivePayload);
}

}  // namespace
}  // namespace core
