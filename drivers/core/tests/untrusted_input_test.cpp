// Whatever bytes the firmware hands over, the views stay inside them and what
// they report stays within the limits of the layouts. Run under the address
// sanitizer, a read past a buffer fails the test too.
#include <gtest/gtest.h>

#include <random>

#include "drivers/core/receive/frame_decryption.h"
#include "drivers/core/link/ibss_selection.h"
#include "drivers/core/link/information_frame.h"
#include "drivers/core/hw/config_record.h"
#include "drivers/core/wep/wep_cipher.h"

namespace core {
namespace {

// Both ends are inclusive, so empty buffers and buffers of exactly `max_size` bytes both occur.
std::vector<std::uint8_t> random_bytes(std::mt19937& rng, std::size_t max_size) {
  std::uniform_int_distribution<std::size_t> size(0, max_size);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> b(size(rng));
  for (auto& v : b) v = static_cast<std::uint8_t>(byte(rng));
  return b;
}

TEST(UntrustedInput, InformationFramesOfRandomBytesStayWithinWhatWasRead) {
  // A fixed seed repeats the same 5000 inputs on every run, so a failing round can be reproduced.
  std::mt19937 rng(1042);
  std::size_t entries_seen = 0;
  for (int round = 0; round < 5000; ++round) {
    auto bytes = random_bytes(rng, 200);
    // Make the length word small enough to be believed now and then.
    if (bytes.size() >= 4 && round % 2 == 0) {
      // Claims bytes.size()/2 - 1 minus 0 to 2 words. With 20 bytes in round 0 that is 9, at most
      // what was read. Bytes 2 and 3 make the type word 0xF101 or 0xF103.
      bytes[0] = static_cast<std::uint8_t>(bytes.size() / 2 - 1 - round % 3);
      bytes[1] = 0;
      bytes[2] = round % 4 == 0 ? 0x01 : 0x03;
      bytes[3] = 0xF1;
    }
    const auto frame = InformationFrame::parse(bytes);
    if (!frame) continue;
    // Whatever the length word says, contents and the 4 bytes of length and type words must lie
    // within the bytes given.
    ASSERT_LE(frame->contents().size() + 4, bytes.size());
    if (const auto results = scan_results(*frame)) {
      const std::size_t entry_words = frame->type() == info::kScanResults ? 31 : 32;
      // The length counts the type word and the two head words besides the entries. Two 32-word
      // entries need a length of at least 67.
      ASSERT_LE(results->entries.size() * entry_words + 3, frame->length());
      entries_seen += results->entries.size();
      for (const auto& e : results->entries) {
        ASSERT_LE(e.ssid.size(), 32u);
        // Rates begin at byte 50 of an entry, leaving at most 12 bytes in a 31-word entry and 14
        // in a 32-word one.
        ASSERT_LE(e.rates.size(), entry_words * 2 - 50);
      }
    }
  }
  // Fails if random input never reached the entry checks, which would make them vacuous.
  EXPECT_GT(entries_seen, 100u) << "the rounds reached scan entries";
}

TEST(UntrustedInput, BeaconsOfRandomBytesStayWithinTheirBody) {
  std::mt19937 rng(80211);
  int parsed = 0;
  for (int round = 0; round < 5000; ++round) {
    const auto body = random_bytes(rng, 80);
    const auto beacon = parse_beacon(body);
    if (!beacon) continue;
    ++parsed;
    // A parsed beacon has its 12-byte fixed part; the SSID must fit in what follows.
    ASSERT_GE(body.size(), 12u);
    ASSERT_LE(beacon->ssid.size(), body.size() - 12);
    ASSERT_LE(beacon->highest_rate, 0x7F);
  }
  EXPECT_GT(parsed, 20);
}

TEST(UntrustedInput, FragmentsOfRandomSizesAndLyingLengthsNeverOverrunTheReceiveArea) {
  std::mt19937 rng(1528);
  Rc4ScheduleCache cache;
  WepKeySlots slots;
  const std::array<std::uint8_t, 5> key = {1, 2, 3, 4, 5};
  slots.install(0, key);
  ReceiveArea area;
  Reassembly reassembly;
  std::uniform_int_distribution<std::size_t> plaintext_size(0, 700);
  std::uniform_int_distribution<int> percent(0, 99);
  int completed = 0;
  int joined = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> plaintext(plaintext_size(rng), 0x5A);
    std::vector<std::uint8_t> raw(frame_desc::kBytes + plaintext.size() + wep_overhead_bytes);
    const std::array<std::uint8_t, 3> iv = {0, 0, static_cast<std::uint8_t>(round)};
    // Encrypts into the area after the descriptor; `raw` was sized to hold the plaintext plus the
    // WEP overhead.
    wep_encrypt(cache, iv, 0, key, plaintext, std::span(raw).subspan(frame_desc::kBytes));
    // Mostly the fragment that follows, now and then a new frame or a stray one.
    const int pick = percent(rng);
    // 20% start a new frame at 0x0100 times the round. 70% continue the sequence being
    // reassembled. The rest use the round number as a stray. All values are truncated to 16 bits.
    const auto sequence = static_cast<std::uint16_t>(pick < 20 ? 0x0100 * round : pick < 90 ? reassembly.sequence_control + 1 : round);
    const bool more = percent(rng) < 70;
    auto data_length = static_cast<std::uint16_t>(plaintext.size() + wep_overhead_bytes);
    // One round in ten claims a length unrelated to the body, up to 99 × 40 = 3960 bytes.
    if (percent(rng) < 10) data_length = static_cast<std::uint16_t>(percent(rng) * 40);
    put_le16(raw, frame_desc::kFrameControl,
             static_cast<std::uint16_t>(frame_control::kDataType | frame_control::kWep |
                                        (more ? frame_control::kMoreFragments : 0)));
    put_le16(raw, frame_desc::kSequenceControl, sequence);
    put_le16(raw, frame_desc::kDataLength, data_length);
    const auto d = *ReceiveDescriptor::parse(raw);
    const std::span<const std::uint8_t> body = std::span(raw).subspan(frame_desc::kBytes);
    // Refuses any request longer than the body, so a lying length can only make the read fail, not
    // run past `raw`.
    const BodyReader read = [&](std::span<std::uint8_t> out) {
      if (out.size() > body.size()) return false;
      std::copy_n(body.begin(), out.size(), out.begin());
      return true;
    };
    // Taken before the call, because `take_encrypted_frame` changes `reassembly`.
    const bool joining = reassembly.in_progress && d.fragment_number() != 0;
    const auto outcome = take_encrypted_frame(d, read, area, reassembly, DecryptionKeys{cache, slots, key.size()});
    // These bounds must hold after every fragment, whether it was kept, completed or dropped.
    ASSERT_LE(area.stripped + area.length, ReceiveArea::kDataBytes);
    ASSERT_LE(area.length, kMaxReceivePayload);
    if (reassembly.in_progress) {
      ASSERT_LE(reassembly.write_position, kSnapHeaderBytes + kMaxReceivePayload);
    }
    if (outcome == FragmentOutcome::complete) ++completed;
    if (joining && outcome != FragmentOutcome::dropped) ++joined;
  }
  // The rounds did reach whole frames and joined fragments, so the checks above saw them.
  EXPECT_GT(completed, 100);
  EXPECT_GT(joined, 100);
}

}  // namespace
}  // namespace core
