/*
 * Keeps the PC Card page's I/O base and interrupt. load picks free defaults, from the resource map
 * on the NT family and fixed ones on Win9x, lets stored registry values override them and brings
 * both into range. The setters check typed text and mark the page changed; apply brings the values
 * into range again and writes them, and undo reloads.
 */
#include "client/applet/pccard_page.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "client/applet/resource_map.h"

namespace applet {
namespace {

constexpr auto HKLM = platform::RegRoot::LocalMachine;
constexpr long kLowestBase = 0x200;
constexpr long kHighestBase = 0xFFC0;
constexpr long kWindow = 64;

// Empty text is refused, so an empty field never parses as zero.
bool all_digits(std::string_view text, int base) {
  if (text.empty()) return false;
  for (const char c : text)
    if (base == 16 ? !std::isxdigit(static_cast<unsigned char>(c)) : !std::isdigit(static_cast<unsigned char>(c)))
      return false;
  return true;
}

}  // namespace

long clamp_io_base(long base) {
  if (base < kLowestBase) return kLowestBase;
  if (base > kHighestBase) return kHighestBase;
  // Rounds down to a 64-byte window: 0x2F5 (757) gives 11*64 = 704, that is 0x2C0; 0x100 gives
  // 0x200.
  return base / kWindow * kWindow;
}

long clamp_interrupt(long irq) { return irq < 3 ? 3 : irq > 15 ? 15 : irq; }

bool PcCardPage::offered(platform::WindowsFamily family, std::string_view description) {
  if (family == platform::WindowsFamily::Win9x) return false;
  return description.find(" PCI ", 1) == std::string_view::npos;
}

PcCardPage::PcCardPage(AppletContext& context) : PageModel(context) { load(); }

void PcCardPage::load() {
  if (context_.registry.family() == platform::WindowsFamily::Win9x) {
    io_base_ = 0x300;
    interrupt_ = 10;
  } else {
    const ResourceMap map = read_resource_map(context_.registry);
    io_base_ = 0x300;
    // The first 64-byte window from 0x200 upward that no listed port range overlaps is taken; if
    // all are used, the default 0x300 stays.
    for (long base = kLowestBase; base <= kHighestBase; base += kWindow) {
      bool used = false;
      for (const auto& r : map.ports) used = used || r.overlaps(static_cast<std::uint64_t>(base), kWindow);
      if (!used) {
        io_base_ = base;
        break;
      }
    }
    interrupt_ = 10;
    // Interrupts are tried from 15 down, a set bit in the map meaning used; if none is free, 10
    // stays.
    for (long irq = 15; irq >= 3; --irq) {
      if (!(map.interrupts >> irq & 1)) {
        interrupt_ = irq;
        break;
      }
    }
  }
  long v = 0;
  const auto& key = context_.identity.parameters_key;
  if (context_.registry.read_hex_number(HKLM, key, "IoBaseAddress", v)) io_base_ = v;
  if (context_.registry.read_number(HKLM, key, "InterruptNumber", v)) interrupt_ = v;
  // Stored values are clamped too, so a stored base of 0x305 loads as 0x300.
  io_base_ = clamp_io_base(io_base_);
  interrupt_ = clamp_interrupt(interrupt_);
}

std::string PcCardPage::io_base_text() const {
  char text[24];
  std::snprintf(text, sizeof text, "%03lX", io_base_);
  return text;
}

std::string PcCardPage::interrupt_text() const { return std::to_string(interrupt_); }

bool PcCardPage::set_io_base_text(std::string_view text) {
  if (text.size() > kIoBaseChars || !all_digits(text, 16)) {
    emit(PageEvent{PageEvent::Kind::kRefused, kIoBase, 0, 0, {}});
    return false;
  }
  io_base_ = std::strtol(std::string(text).c_str(), nullptr, 16);
  set_changed(true);
  return true;
}

bool PcCardPage::set_interrupt_text(std::string_view text) {
  // Two decimal digits at most: "16" is kept as typed and becomes 15 only when applied.
  if (text.size() > 2 || !all_digits(text, 10)) {
    emit(PageEvent{PageEvent::Kind::kRefused, kInterrupt, 0, 0, {}});
    return false;
  }
  interrupt_ = std::strtol(std::string(text).c_str(), nullptr, 10);
  set_changed(true);
  return true;
}

bool PcCardPage::apply() {
  io_base_ = clamp_io_base(io_base_);
  interrupt_ = clamp_interrupt(interrupt_);
  const auto& key = context_.identity.parameters_key;
  const bool ok = context_.registry.write_hex_number(HKLM, key, "IoBaseAddress", io_base_) &&
                  context_.registry.write_number(HKLM, key, "InterruptNumber", interrupt_);
  emit(ok ? PageEvent::Kind::kApplied : PageEvent::Kind::kApplyFailed);
  // A failed write leaves the page changed, so Apply stays enabled and finish tries again.
  set_changed(!ok);
  return ok;
}

void PcCardPage::undo() {
  load();
  set_changed(false);
}

}  // namespace applet
