#include "drivers/core/wep/key_blob.h"

#include <algorithm>

#include "drivers/core/wep/crc32.h"
#include "drivers/core/wep/rc4.h"
#include "platform/bytes/byte_order.h"

namespace core {
namespace {

// No hexadecimal digit and neither marker letter, so a blob never passes for
// key text.
constexpr std::string_view alphabet = "ghjknpqrstuvwxyz";
constexpr int passes = 4;

int symbol_value(char c) {
  const auto at = alphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Each pass has its own RC4 key: the pass number, then the keying bytes
// rotated by a pass-dependent amount.
Rc4State pass_schedule(int pass, const KeyBlobKeying& keying) {
  std::array<std::uint8_t, 18> material;
  std::copy(keying.address.begin(), keying.address.end(), material.begin());
  std::copy(keying.serial.begin(), keying.serial.end(), material.begin() + 6);
  std::rotate(material.begin(), material.begin() + 5 * pass % 18, material.end());
  const std::array<std::uint8_t, 1> head{static_cast<std::uint8_t>(0xA5 ^ pass)};
  return rc4_schedule(head, material);
}

// A pass is the key stream, then an additive chain over the bytes and a
// reversal, so that every byte of the result depends on the ones around it
// and the passes do not collapse into one XOR.
void encipher_pass(std::vector<std::uint8_t>& bytes, int pass, const KeyBlobKeying& keying) {
  Rc4State st = pass_schedule(pass, keying);
  rc4_apply(st, bytes);
  for (std::size_t k = 1; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(bytes[k] + bytes[k - 1]);
  std::reverse(bytes.begin(), bytes.end());
}

void decipher_pass(std::vector<std::uint8_t>& bytes, int pass, const KeyBlobKeying& keying) {
  std::reverse(bytes.begin(), bytes.end());
  for (std::size_t k = bytes.size(); k-- > 1;) bytes[k] = static_cast<std::uint8_t>(bytes[k] - bytes[k - 1]);
  Rc4State st = pass_schedule(pass, keying);
  rc4_apply(st, bytes);
}

const KeyBlobKeying& keying_for(char marker, const KeyBlobKeying& adapter_keying) {
  static const KeyBlobKeying zeros{};
  return marker == static_cast<char>(KeyBlobKind::adapter) ? adapter_keying : zeros;
}

}  // namespace

bool is_key_blob(std::string_view text) {
  return !text.empty() &&
         (text[0] == static_cast<char>(KeyBlobKind::adapter) || text[0] == static_cast<char>(KeyBlobKind::anonymous));
}

std::string encipher_key_blob(std::span<const std::uint8_t> material, KeyBlobKind kind,
                              const KeyBlobKeying& keying) {
  std::vector<std::uint8_t> bytes(material.begin(), material.end());
  const std::uint32_t check = crc32(material);
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(check >> (8 * k)));

  const char marker = static_cast<char>(kind);
  const KeyBlobKeying& used = keying_for(marker, keying);
  for (int pass = 0; pass < passes; ++pass) encipher_pass(bytes, pass, used);

  std::string text(1, marker);
  for (const std::uint8_t b : bytes) {
    text += alphabet[b >> 4];
    text += alphabet[b & 0x0F];
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> decipher_key_blob(std::string_view text, const KeyBlobKeying& keying) {
  if (!is_key_blob(text)) return std::nullopt;
  const std::string_view symbols = text.substr(1);
  if (symbols.size() % 2 != 0 || symbols.size() < 8) return std::nullopt;

  std::vector<std::uint8_t> bytes;
  bytes.reserve(symbols.size() / 2);
  for (std::size_t k = 0; k < symbols.size(); k += 2) {
    const int high = symbol_value(symbols[k]);
    const int low = symbol_value(symbols[k + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }

  const KeyBlobKeying& used = keying_for(text[0], keying);
  for (int pass = passes - 1; pass >= 0; --pass) decipher_pass(bytes, pass, used);

  const std::size_t length = bytes.size() - 4;
  const std::uint32_t stored = platform::get_le32(bytes, length);
  bytes.resize(length);
  if (crc32(bytes) != stored) return std::nullopt;
  return bytes;
}

}  // namespace core
