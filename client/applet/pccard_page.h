#pragma once
// The PC Card page (Windows NT family only): the card's I/O base and
// interrupt, with free defaults taken from the system's resource map. The
// values are written to the parameters key and take effect when the driver
// next starts.

#include <string>
#include <string_view>

#include "client/applet/page_model.h"

namespace applet {

class PcCardPage final : public PageModel {
 public:
  enum Field { kIoBase = 0, kInterrupt = 1 };
  static constexpr std::size_t kIoBaseChars = 4;

  // Whether the sheet offers the page: NT family, and not a " PCI " adapter
  // (a match at the description's very first character does not count).
  static bool offered(platform::WindowsFamily family, std::string_view description);

  explicit PcCardPage(AppletContext& context);

  PageId id() const override { return PageId::kPcCard; }
  std::uint32_t template_id() const override { return 273; }

  long io_base() const { return io_base_; }
  long interrupt() const { return interrupt_; }
  std::string io_base_text() const;    // "%03lX"
  std::string interrupt_text() const;  // "%ld"

  // Hexadecimal, at most four digits; refused otherwise. Kept as typed
  // until applied, then brought into range as loading does.
  bool set_io_base_text(std::string_view text);
  bool set_interrupt_text(std::string_view text);

  bool apply() override;
  void undo() override;
  bool finish() override { return changed() ? apply() : true; }

 private:
  void load();

  long io_base_ = 0x300;
  long interrupt_ = 10;
};

// I/O base and interrupt brought into their ranges: 0x200..0xFFC0 on a
// 64-byte boundary, 3..15.
long clamp_io_base(long base);
long clamp_interrupt(long irq);

}  // namespace applet
