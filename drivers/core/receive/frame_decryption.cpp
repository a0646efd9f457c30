#include "drivers/core/receive/frame_decryption.h"

#include <cstring>

#include "drivers/core/receive/frame_conversion.h"
#include "drivers/core/wep/wep_cipher.h"

namespace core {

namespace {

// Decrypts the body at `at` and moves its plaintext down over the IV header,
// so fragments join without gaps. The plaintext length, or nothing.
struct Decrypted {
  FragmentOutcome outcome;
  std::size_t plaintext = 0;
};

Decrypted decrypt_at(ReceiveArea& area, std::size_t at, std::size_t body_length, const BodyReader& read_body,
                     const DecryptionKeys& keys) {
  const std::span<std::uint8_t> body = std::span(area.data).subspan(at, body_length);
  if (!read_body(body)) return {FragmentOutcome::dropped};
  const WepDecryptResult r = wep_decrypt(keys.cache, keys.slots, keys.key_length, body);
  switch (r.status) {
    case WepDecryptStatus::ok:
      std::memmove(body.data(), body.data() + wep_iv_header_bytes, r.plaintext_bytes);
      return {FragmentOutcome::complete, r.plaintext_bytes};
    case WepDecryptStatus::bad_icv:
      return {FragmentOutcome::bad_icv};
    case WepDecryptStatus::too_short:
    case WepDecryptStatus::key_not_installed:
      break;
  }
  return {FragmentOutcome::dropped};
}

FragmentOutcome first_fragment(const ReceiveDescriptor& d, const BodyReader& read_body, ReceiveArea& area,
                               Reassembly& reassembly, const DecryptionKeys& keys) {
  // A new frame replaces one still being joined: its fragments now share
  // the area with this one.
  reassembly.in_progress = false;
  const std::size_t body_length = d.data_length();
  if (body_length < kWepFrameOverhead || body_length > area.data.size()) return FragmentOutcome::dropped;
  const Decrypted dec = decrypt_at(area, 0, body_length, read_body, keys);
  if (dec.outcome != FragmentOutcome::complete) return dec.outcome;

  const PayloadHead head = plaintext_payload_head(std::span(area.data).first(dec.plaintext));
  const std::size_t length = dec.plaintext - head.stripped;
  if (length > kMaxReceivePayload) return FragmentOutcome::dropped;
  area.stripped = head.stripped;
  area.length = static_cast<std::uint16_t>(length);

  if (d.more_fragments()) {
    reassembly = Reassembly{true,          d.address2(), static_cast<std::uint16_t>(head.stripped + length),
                            d.sequence_control(), d.destination(), d.source(), head.type};
    return FragmentOutcome::awaiting_more;
  }
  if (length == 0) return FragmentOutcome::dropped;
  area.header = ethernet_header(d.destination(), d.source(), head.type, area.length);
  return FragmentOutcome::complete;
}

FragmentOutcome later_fragment(const ReceiveDescriptor& d, const BodyReader& read_body, ReceiveArea& area,
                               Reassembly& reassembly, const DecryptionKeys& keys) {
  if (!reassembly.in_progress) return FragmentOutcome::dropped;
  if (d.sequence_control() != static_cast<std::uint16_t>(reassembly.sequence_control + 1)) {
    return FragmentOutcome::dropped;
  }
  if (d.address2() != reassembly.transmitter) return FragmentOutcome::dropped;
  const std::size_t body_length = d.data_length();
  if (body_length < kWepFrameOverhead) return FragmentOutcome::dropped;
  const std::size_t total = area.length + (body_length - kWepFrameOverhead);
  if (total > kMaxReceivePayload) return FragmentOutcome::dropped;
  // write_position = stripped + length, so the body ends within the area's
  // slack behind the largest payload.
  const Decrypted dec = decrypt_at(area, reassembly.write_position, body_length, read_body, keys);
  if (dec.outcome != FragmentOutcome::complete) return dec.outcome;

  area.length = static_cast<std::uint16_t>(total);
  reassembly.write_position = static_cast<std::uint16_t>(reassembly.write_position + dec.plaintext);
  reassembly.sequence_control = d.sequence_control();
  if (d.more_fragments()) return FragmentOutcome::awaiting_more;

  reassembly.in_progress = false;
  if (area.length == 0) return FragmentOutcome::dropped;
  area.header = ethernet_header(reassembly.destination, reassembly.source, reassembly.type, area.length);
  return FragmentOutcome::complete;
}

}  // namespace

FragmentOutcome take_encrypted_frame(const ReceiveDescriptor& descriptor, const BodyReader& read_body,
                                     ReceiveArea& area, Reassembly& reassembly, const DecryptionKeys& keys) {
  if (descriptor.fragment_number() == 0) return first_fragment(descriptor, read_body, area, reassembly, keys);
  return later_fragment(descriptor, read_body, area, reassembly, keys);
}

}  // namespace core
