// Received frames as the firmware describes them: the receive descriptor,
// then in-driver decryption and the joining of fragments, over a run of
// frames with any descriptor fields and any body. Nothing is written past
// the receive area and the reassembly never runs past a frame.

#include <array>

#include "drivers/core/receive/frame_decryption.h"
#include "drivers/core/receive/receive_descriptor.h"
#include "drivers/core/wep/rc4_schedule_cache.h"
#include "drivers/core/wep/wep_key_slots.h"
#include "fuzz/fuzz_input.h"

using koral_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  koral_fuzz::Input in(data, size);
  core::Rc4ScheduleCache cache;
  core::WepKeySlots slots;
  const std::array<std::uint8_t, 5> key = {1, 2, 3, 4, 5};
  for (std::uint8_t slot = 0; slot < 4; ++slot) slots.install(slot, key);
  core::ReceiveArea area;
  core::Reassembly reassembly;
  for (int i = 0; i < 32 && !in.empty(); ++i) {
    const auto descriptor_bytes = in.bytes(core::frame_desc::kBytes);
    const auto body = in.piece(3000);
    const auto d = core::ReceiveDescriptor::parse(descriptor_bytes);
    if (!d) {
      require(descriptor_bytes.size() < core::frame_desc::kBytes, "a whole descriptor parses");
      continue;
    }
    (void)d->is_beacon();
    const core::BodyReader read = [&](std::span<std::uint8_t> out) {
      if (out.size() > body.size()) return false;
      std::copy_n(body.begin(), out.size(), out.begin());
      return true;
    };
    (void)core::take_encrypted_frame(*d, read, area, reassembly, core::DecryptionKeys{cache, slots, key.size()});
    require(area.stripped + area.length <= core::ReceiveArea::kDataBytes, "frame within the receive area");
    require(area.length <= core::kMaxReceivePayload, "payload within the largest frame");
    if (reassembly.in_progress) {
      require(reassembly.write_position <= core::kSnapHeaderBytes + core::kMaxReceivePayload,
              "reassembly within the largest frame");
    }
  }
  return 0;
}
