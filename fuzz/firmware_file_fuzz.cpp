// A firmware file as the user picks it or a server sends it: the version
// check and the image builder. A file that passes makes an image that fits
// the buffer and is cut into blocks that hold every byte of it, in order.

#include "airmast/pages/firmware_image.h"
#include "fuzz/fuzz_input.h"

using koral_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  koral_fuzz::Input in(data, size);
  airmast::FirmwareVersion device{in.u8(), in.u8()};
  const auto file = in.remaining();

  const auto check = airmast::check_version(file, device);
  const auto built = airmast::FirmwareImage::build(file, device);
  if (check.fault != airmast::ImageFault::kNone) {
    require(built.fault == check.fault, "the builder fails where the version check failed");
    return 0;
  }
  if (built.fault != airmast::ImageFault::kNone) return 0;

  const auto& image = built.image;
  require(image.length() <= airmast::kFirmwareBufferSize, "the image fits the buffer");
  require(image.version() == check.version, "the image carries the version the check read");
  std::size_t offset = 0;
  for (std::uint16_t k = 1; k <= image.block_count(); ++k) {
    const auto block = image.block(k);
    require(block.data.size() <= airmast::kFirmwareBlockData, "a block holds at most one block's data");
    require(std::equal(block.data.begin(), block.data.end(), image.bytes().begin() + static_cast<std::ptrdiff_t>(offset)),
            "the blocks hold the image in order");
    offset += block.data.size();
  }
  require(offset == image.length(), "the blocks hold every byte of the image");
  require(image.block(0).data.empty() && image.block(image.block_count() + 1).data.empty(),
          "no block outside the numbered ones");
  return 0;
}
