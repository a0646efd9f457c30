#pragma once
// Capture of the air to a file that a packet analyser reads: the classic pcap
// format with link type 105 (IEEE 802.11 frames, no radio header, no FCS).
// Time stamps are the loop's time plus a start time the caller picks, so a
// capture made on the virtual clock is the same on every run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "platform/loop/loop.h"

namespace sim {

inline constexpr std::uint32_t kPcapMagic = 0xA1B2C3D4;
inline constexpr std::uint32_t kLinkTypeIeee80211 = 105;
inline constexpr std::uint32_t kPcapSnapLength = 65535;
inline constexpr std::size_t kPcapFileHeaderBytes = 24;
inline constexpr std::size_t kPcapRecordHeaderBytes = 16;

class PcapWriter {
 public:
  // Creates (or empties) `path` and writes the file header. `start_seconds`
  // is the wall time that loop time 0 stands for.
  explicit PcapWriter(const std::string& path, std::uint32_t start_seconds = 0);
  // The same capture written to a stream the writer takes over and closes
  // (a memory stream from open_memstream, for one); nullptr is a failed open.
  explicit PcapWriter(std::FILE* stream, std::uint32_t start_seconds = 0);

  bool ok() const { return file_ != nullptr && !failed_; }
  // Appends one frame seen at loop time `at`. Frames longer than the snap
  // length are cut, with their real length recorded.
  bool write(platform::TimePoint at, std::span<const std::uint8_t> frame);
  bool flush();
  std::size_t frames() const { return frames_; }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  bool put(std::span<const std::uint8_t> bytes);

  std::unique_ptr<std::FILE, Closer> file_;
  std::uint32_t start_seconds_;
  bool failed_ = false;
  std::size_t frames_ = 0;
};

}  // namespace sim
