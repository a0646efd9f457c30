// What the capture writer is given: frames of any length at any loop time.
// The capture holds exactly the header and one record per frame, each cut to
// the snap length with its real length kept. Written to a memory stream, so
// that no run waits for a file system.

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/bytes/byte_order.h"
#include "sim/air/pcap_writer.h"

using koral_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  koral_fuzz::Input in(data, size);
  struct Written {
    std::size_t kept, real;
    std::vector<std::uint8_t> head;
  };
  std::vector<Written> written;
  char* memory = nullptr;
  std::size_t memory_size = 0;
  {
    sim::PcapWriter writer(::open_memstream(&memory, &memory_size), in.u32());
    require(writer.ok(), "the capture opens");
    for (int i = 0; i < 16 && !in.empty(); ++i) {
      const auto at = platform::TimePoint(std::chrono::microseconds(static_cast<std::int64_t>(in.u32()) * in.u16()));
      std::vector<std::uint8_t> frame = in.piece(4096);
      // Now and then a frame above the snap length.
      if (!frame.empty() && frame[0] == 0xEE) frame.resize(sim::kPcapSnapLength + 100, 0xEE);
      require(writer.write(at, frame), "a frame is written");
      const std::size_t kept = std::min<std::size_t>(frame.size(), sim::kPcapSnapLength);
      written.push_back({kept, frame.size(), {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(kept, 8))}});
    }
    require(writer.flush(), "the capture flushes");
  }
  const std::vector<std::uint8_t> capture(memory, memory + memory_size);
  std::free(memory);
  require(capture.size() >= sim::kPcapFileHeaderBytes, "the file header is there");
  std::size_t at = sim::kPcapFileHeaderBytes;
  for (const Written& w : written) {
    require(at + sim::kPcapRecordHeaderBytes + w.kept <= capture.size(), "each record is whole");
    require(platform::get_le32(capture, at + 4) < 1000000, "microseconds stay below a second");
    require(platform::get_le32(capture, at + 8) == w.kept, "the kept length is recorded");
    require(platform::get_le32(capture, at + 12) == w.real, "the real length is recorded");
    at += sim::kPcapRecordHeaderBytes;
    require(std::equal(w.head.begin(), w.head.end(), capture.begin() + static_cast<std::ptrdiff_t>(at)),
            "the frame follows its record header");
    at += w.kept;
  }
  require(at == capture.size(), "header and one record per frame, nothing else");
  return 0;
}
