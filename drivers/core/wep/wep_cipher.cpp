#include "drivers/core/wep/wep_cipher.h"

#include "drivers/core/wep/crc32.h"
#include "drivers/core/wep/rc4.h"
#include "platform/bytes/byte_order.h"

namespace core {
namespace {

// Without the fold the CRC runs its tables beside the key stream: the two
// are independent chains of dependent loads, so in one loop the processor
// overlaps them, and each byte is read once. With the fold the CRC is a
// small fraction of the key stream and goes on its own.
std::uint32_t encrypt_with_crc(Rc4Stream& stream, const std::uint8_t* in, std::uint8_t* out, std::size_t n,
                               WepCrc crc) {
  if (crc == WepCrc::fastest && crc32_fold_available()) {
    const std::uint32_t reg = crc32_register(0xFFFFFFFF, {in, n});
    stream.apply(in, out, n);
    return ~reg;
  }
  std::uint32_t reg = 0xFFFFFFFF;
  for (; n >= 8; n -= 8, in += 8, out += 8) {
    const std::uint64_t plain = platform::load_le64(in);
    reg = crc32_register_step8(reg, plain);
    platform::store_le64(out, plain ^ stream.next8());
  }
  for (; n > 0; --n, ++in, ++out) {
    reg = crc32_register_step1(reg, *in);
    *out = static_cast<std::uint8_t>(*in ^ stream.next());
  }
  return ~reg;
}

std::uint32_t decrypt_with_crc(Rc4Stream& stream, std::uint8_t* data, std::size_t n, WepCrc crc) {
  if (crc == WepCrc::fastest && crc32_fold_available()) {
    // A frame body fits the first-level cache, so the second pass reads it
    // from there.
    stream.apply(data, data, n);
    return ~crc32_register(0xFFFFFFFF, {data, n});
  }
  std::uint32_t reg = 0xFFFFFFFF;
  for (; n >= 8; n -= 8, data += 8) {
    // The plaintext word stays in a register for the CRC: reading back the
    // bytes just stored would stall on store forwarding.
    const std::uint64_t plain = platform::load_le64(data) ^ stream.next8();
    platform::store_le64(data, plain);
    reg = crc32_register_step8(reg, plain);
  }
  for (; n > 0; --n, ++data) {
    *data = static_cast<std::uint8_t>(*data ^ stream.next());
    reg = crc32_register_step1(reg, *data);
  }
  return ~reg;
}

}  // namespace

std::size_t wep_encrypt(Rc4ScheduleCache& cache, std::span<const std::uint8_t, 3> iv, std::uint8_t key_id_byte,
                        std::span<const std::uint8_t> key, std::span<const std::uint8_t> plaintext,
                        std::span<std::uint8_t> out, WepCrc crc) {
  const std::size_t total = plaintext.size() + wep_overhead_bytes;
  if (out.size() < total) return 0;
  out[0] = iv[0];
  out[1] = iv[1];
  out[2] = iv[2];
  out[3] = key_id_byte;

  Rc4State state = cache.lookup(iv, key);
  Rc4Stream stream(state);
  std::uint8_t* body = out.data() + wep_iv_header_bytes;
  const std::uint32_t icv = encrypt_with_crc(stream, plaintext.data(), body, plaintext.size(), crc);
  std::uint8_t* icv_out = body + plaintext.size();
  for (int k = 0; k < 4; ++k) icv_out[k] = static_cast<std::uint8_t>((icv >> (8 * k)) ^ stream.next());
  return total;
}

WepDecryptResult wep_decrypt(Rc4ScheduleCache& cache, const WepKeySlots& keys, std::size_t key_length,
                             std::span<std::uint8_t> body, WepCrc crc) {
  if (body.size() < wep_overhead_bytes) return {WepDecryptStatus::too_short};
  const std::size_t key_index = body[3] >> 6;
  if (!keys.installed(key_index)) return {WepDecryptStatus::key_not_installed};

  const std::span<const std::uint8_t, 3> iv = body.first<3>();
  Rc4State state = cache.lookup(iv, keys.key(key_index, key_length));
  Rc4Stream stream(state);
  const std::size_t n = body.size() - wep_overhead_bytes;
  std::uint8_t* data = body.data() + wep_iv_header_bytes;
  const std::uint32_t computed = decrypt_with_crc(stream, data, n, crc);
  std::uint32_t received = 0;
  for (int k = 0; k < 4; ++k) received |= std::uint32_t{static_cast<std::uint8_t>(data[n + k] ^ stream.next())} << (8 * k);
  if (received != computed) return {WepDecryptStatus::bad_icv};
  return {WepDecryptStatus::ok, n};
}

}  // namespace core
