// What the capture writer is given: frames of any length at any loop time.
// The file holds exactly the header and one record per frame, each cut to the
// snap length with its real length kept.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_input.h"
#include "sim/air/pcap_writer.h"

using koral_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One file for the whole run, removed at exit.
  static const struct File {
    File() {
      std::string pattern = (std::filesystem::temp_directory_path() / "koral_fuzz_XXXXXX").string();
      const int fd = ::mkstemp(pattern.data());
      if (fd >= 0) ::close(fd);
      path = pattern;
    }
    ~File() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
    std::string path;
  } file;
  const std::string& path = file.path;
  koral_fuzz::Input in(data, size);
  std::size_t expected = sim::kPcapFileHeaderBytes;
  {
    sim::PcapWriter writer(path, in.u32());
    require(writer.ok(), "the capture opens");
    for (int i = 0; i < 16 && !in.empty(); ++i) {
      const auto at = platform::TimePoint(std::chrono::microseconds(static_cast<std::int64_t>(in.u32()) * in.u16()));
      std::vector<std::uint8_t> frame = in.piece(4096);
      // Now and then a frame above the snap length.
      if (!frame.empty() && frame[0] == 0xEE) frame.resize(sim::kPcapSnapLength + 100, 0xEE);
      require(writer.write(at, frame), "a frame is written");
      expected += sim::kPcapRecordHeaderBytes + std::min<std::size_t>(frame.size(), sim::kPcapSnapLength);
    }
    require(writer.flush(), "the capture flushes");
  }
  require(std::filesystem::file_size(path) == expected, "header and one record per frame, nothing else");
  return 0;
}
