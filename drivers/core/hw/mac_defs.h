#pragma once
// What both drivers know about the MAC controller: its registers, event bits,
// commands with their time limits, the record ids the core reads and writes,
// the information frame types the firmware reports and the values and layouts
// they carry. The USB transport has no registers, but the command codes,
// record ids, event bits and layouts hold for it as well. The simulated
// controller is built on the same definitions; its own tests pin the bytes
// it produces against vectors written out by hand, so a mistake made here
// still shows.

#include <cstddef>
#include <cstdint>

namespace core {

// Register offsets in the normal (I/O port) mode. The PCI mode maps the same
// block into memory with every offset doubled.
namespace reg {
inline constexpr std::uint16_t kCommand = 0x00;
inline constexpr std::uint16_t kParam0 = 0x02;
inline constexpr std::uint16_t kParam1 = 0x04;
inline constexpr std::uint16_t kParam2 = 0x06;
inline constexpr std::uint16_t kStatus = 0x08;
inline constexpr std::uint16_t kResp0 = 0x0A;
inline constexpr std::uint16_t kResp1 = 0x0C;
inline constexpr std::uint16_t kResp2 = 0x0E;
inline constexpr std::uint16_t kInfoBufferId = 0x10;
inline constexpr std::uint16_t kControl = 0x14;
inline constexpr std::uint16_t kSelect0 = 0x18;
inline constexpr std::uint16_t kSelect1 = 0x1A;
inline constexpr std::uint16_t kOffset0 = 0x1C;
inline constexpr std::uint16_t kOffset1 = 0x1E;
inline constexpr std::uint16_t kReceiveBufferId = 0x20;
inline constexpr std::uint16_t kAllocationBufferId = 0x22;
inline constexpr std::uint16_t kUnused24 = 0x24;
inline constexpr std::uint16_t kPciSetup26 = 0x26;
inline constexpr std::uint16_t kUnused28 = 0x28;
inline constexpr std::uint16_t kUnused2A = 0x2A;
inline constexpr std::uint16_t kUnused2C = 0x2C;
inline constexpr std::uint16_t kPciSetup2E = 0x2E;
inline constexpr std::uint16_t kEventStatus = 0x30;
inline constexpr std::uint16_t kInterruptEnable = 0x32;
inline constexpr std::uint16_t kEventAck = 0x34;
inline constexpr std::uint16_t kData0 = 0x36;
inline constexpr std::uint16_t kData1 = 0x38;
inline constexpr std::uint16_t kAuxPage = 0x3A;
inline constexpr std::uint16_t kAuxOffset = 0x3C;
inline constexpr std::uint16_t kAuxData = 0x3E;

// Size of the register block: 64 bytes of ports, 128 bytes when memory-mapped.
inline constexpr std::uint32_t kPortSpan = 64;
inline constexpr std::uint32_t kPciSpan = 128;

// Select, offset and data register of buffer access path 0 or 1.
constexpr std::uint16_t select(int path) { return path == 0 ? kSelect0 : kSelect1; }
constexpr std::uint16_t offset(int path) { return path == 0 ? kOffset0 : kOffset1; }
constexpr std::uint16_t data(int path) { return path == 0 ? kData0 : kData1; }
}  // namespace reg

// Bits of individual registers.
inline constexpr std::uint16_t kCommandBusy = 0x8000;
inline constexpr std::uint16_t kStatusFailureMask = 0x7F00;
inline constexpr std::uint16_t kOffsetBusy = 0x8000;
inline constexpr std::uint16_t kAuxControlEnable = 0x8000;
inline constexpr std::uint16_t kAuxControlDisable = 0x4000;
inline constexpr std::uint16_t kAuxControlEnabled = 0xC000;
inline constexpr std::uint16_t kAuxOffsetSecondSpace = 0x1000;
inline constexpr std::uint16_t kAuxOffsetMask = 0x007F;

// The enable keys the controller wants in parameters 0-2 before it opens or
// closes the auxiliary port.
inline constexpr std::uint16_t kAuxKey0 = 0x5A19;
inline constexpr std::uint16_t kAuxKey1 = 0xCF64;
inline constexpr std::uint16_t kAuxKey2 = 0x3C51;

// Auxiliary addresses: bit 31 selects the second address space; the PCI mode
// only decodes 17 (second space) or 19 (first space) address bits.
inline constexpr std::uint32_t kAuxSecondSpace = 0x80000000u;
inline constexpr std::uint32_t kPciAuxSecondMask = 0x1FFFFu;
inline constexpr std::uint32_t kPciAuxFirstMask = 0x7FFFFu;

// Event bits, shared by event status, interrupt enable and event acknowledge.
namespace ev {
inline constexpr std::uint16_t kReceive = 0x0001;
inline constexpr std::uint16_t kAllocation = 0x0008;
inline constexpr std::uint16_t kCommandCompleted = 0x0010;
inline constexpr std::uint16_t kInformation = 0x0080;
// Any of these means the controller has died (0x0040 and 0x0100-0x1000).
inline constexpr std::uint16_t kDeadAdapter = 0x1F40;
inline constexpr std::uint16_t kAll = 0xFFFF;
}  // namespace ev

// What the driver lets raise the interrupt: receive, allocation, information.
inline constexpr std::uint16_t kInterruptMask = ev::kReceive | ev::kAllocation | ev::kInformation;

// Command codes.
namespace cmd {
inline constexpr std::uint16_t kInitialise = 0x0000;
inline constexpr std::uint16_t kEnable = 0x0001;
inline constexpr std::uint16_t kDisable = 0x0002;
inline constexpr std::uint16_t kAllocate = 0x000A;
inline constexpr std::uint16_t kTransmit = 0x010B;
inline constexpr std::uint16_t kInquire = 0x0011;
inline constexpr std::uint16_t kReadRecord = 0x0021;
inline constexpr std::uint16_t kWriteRecord = 0x0121;
inline constexpr std::uint16_t kProgramEnable = 0x0222;
inline constexpr std::uint16_t kProgramCommit = 0x0322;

// Time limits in milliseconds.
inline constexpr std::uint32_t kTimeoutInitialise = 200;
inline constexpr std::uint32_t kTimeoutInitialiseAroundProgram = 1000;
inline constexpr std::uint32_t kTimeoutEnable = 200;
inline constexpr std::uint32_t kTimeoutDisable = 200;
inline constexpr std::uint32_t kTimeoutAllocate = 100;
inline constexpr std::uint32_t kTimeoutTransmit = 100;
inline constexpr std::uint32_t kTimeoutInquire = 200;
inline constexpr std::uint32_t kTimeoutRecord = 200;
inline constexpr std::uint32_t kTimeoutProgram = 100000;

// Fixed parameters.
inline constexpr std::uint16_t kAllocateBytes = 1600;
inline constexpr std::uint16_t kInquireStatistics = 0xF100;
}  // namespace cmd

// Busy-wait limits, each poll 10 µs apart.
inline constexpr std::uint32_t kPollStepMicros = 10;
inline constexpr std::uint32_t kCommandBusyPolls = 10000;
inline constexpr std::uint32_t kRawCommandPolls = 200000;
inline constexpr std::uint32_t kPathPolls = 5000;
inline constexpr std::uint32_t kAuxPolls = 10000;
inline constexpr std::uint32_t kAllocationPolls = 10000;
inline constexpr std::uint32_t kBringUpIdlePolls = 100000;

// Completion polls for a command given `timeout_ms`: max(timeout, 10) × 100.
constexpr std::uint32_t command_polls(std::uint32_t timeout_ms) {
  return (timeout_ms < 10 ? 10 : timeout_ms) * 100;
}

// Record ids the core uses.
namespace rid {
inline constexpr std::uint16_t kPortType = 0xFC00;
inline constexpr std::uint16_t kStationAddress = 0xFC01;
inline constexpr std::uint16_t kDesiredSsid = 0xFC02;
inline constexpr std::uint16_t kOwnChannel = 0xFC03;
inline constexpr std::uint16_t kOwnSsid = 0xFC04;
inline constexpr std::uint16_t kAtimWindow = 0xFC05;
inline constexpr std::uint16_t kApDensity = 0xFC06;
inline constexpr std::uint16_t kMaxDataLength = 0xFC07;
inline constexpr std::uint16_t kPowerManagement = 0xFC09;
inline constexpr std::uint16_t kPowerSaveLevel = 0xFC0A;
inline constexpr std::uint16_t kStationName = 0xFC0E;
inline constexpr std::uint16_t kDefaultKeyIndex = 0xFC23;
inline constexpr std::uint16_t kWepKey0 = 0xFC24;  // keys 0-3 at 0xFC24-0xFC27
inline constexpr std::uint16_t kWepFlags = 0xFC28;
inline constexpr std::uint16_t kAuthenticationType = 0xFC2A;
inline constexpr std::uint16_t kScanMode = 0xFC2D;
inline constexpr std::uint16_t kBeaconInterval = 0xFC33;
inline constexpr std::uint16_t kIbssBssid = 0xFC41;
inline constexpr std::uint16_t kMulticastList = 0xFC80;
inline constexpr std::uint16_t kFragmentationThreshold = 0xFC82;
inline constexpr std::uint16_t kRtsThreshold = 0xFC83;
inline constexpr std::uint16_t kTxRateMask = 0xFC84;
inline constexpr std::uint16_t kPromiscuousMode = 0xFC85;
inline constexpr std::uint16_t kPreambleMode = 0xFCB0;
inline constexpr std::uint16_t kBasicRates = 0xFCB3;
inline constexpr std::uint16_t kSupportedRates = 0xFCB4;
inline constexpr std::uint16_t kInstalledKeys = 0xFCB6;
inline constexpr std::uint16_t kReservedE0 = 0xFCE0;
inline constexpr std::uint16_t kScanRequest = 0xFCE1;
// The scan a USB adapter's driver asks for on the host's behalf (19 words).
inline constexpr std::uint16_t kHostScanRequest = 0xFCE5;
inline constexpr std::uint16_t kDownloadBuffer = 0xFD01;
inline constexpr std::uint16_t kAdapterVariant = 0xFD03;
inline constexpr std::uint16_t kMemoryLayout = 0xFD04;
inline constexpr std::uint16_t kAdapterSerial = 0xFD0A;
inline constexpr std::uint16_t kChannelMask = 0xFD10;
inline constexpr std::uint16_t kRegulatoryDomains = 0xFD11;
inline constexpr std::uint16_t kFirmwareVersion = 0xFD20;
inline constexpr std::uint16_t kFirmwareLevel = 0xFD21;
inline constexpr std::uint16_t kPortStatus = 0xFD40;
inline constexpr std::uint16_t kCurrentBssid = 0xFD42;
inline constexpr std::uint16_t kLinkQuality = 0xFD43;
inline constexpr std::uint16_t kCurrentTxRate = 0xFD44;
inline constexpr std::uint16_t kWepCapable = 0xFD4F;
inline constexpr std::uint16_t kSignalLevel = 0xFD51;
inline constexpr std::uint16_t kAuthenticationInUse = 0xFD8A;
inline constexpr std::uint16_t kPhyType = 0xFDC0;
inline constexpr std::uint16_t kCurrentChannel = 0xFDC1;
inline constexpr std::uint16_t kFirmwareVersionExtension = 0xFFFE;
inline constexpr std::uint16_t kIdentity = 0xFFFF;

constexpr std::uint16_t wep_key(int index) { return static_cast<std::uint16_t>(kWepKey0 + index); }
}  // namespace rid

// Information frame types (second word of an information frame).
namespace info {
inline constexpr std::uint16_t kStatistics = 0xF100;
inline constexpr std::uint16_t kScanResults = 0xF101;
inline constexpr std::uint16_t kScanResultsWithRates = 0xF103;
inline constexpr std::uint16_t kLinkStatus = 0xF200;

inline constexpr std::size_t kStatisticsCounters = 32;
inline constexpr std::size_t kScanHeadWords = 3;
inline constexpr std::size_t kScanEntryWords = 31;
inline constexpr std::size_t kScanEntryWithRatesWords = 32;
// The most of an information frame the driver reads.
inline constexpr std::size_t kMaxFrameBytes = 2056;
}  // namespace info

// Link status codes, the first word after the type of a link status frame.
namespace link_code {
inline constexpr std::uint16_t kConnected = 1;
inline constexpr std::uint16_t kDisconnected = 2;
inline constexpr std::uint16_t kApChanged = 3;
inline constexpr std::uint16_t kOutOfRange = 4;
inline constexpr std::uint16_t kInRange = 5;
}  // namespace link_code

// Port status values of record 0xFD40: 3 and 4 are in a network, 2 and 5
// still looking for one.
namespace port_status {
inline constexpr std::uint16_t kDisabled = 1;
inline constexpr std::uint16_t kSearching = 2;
inline constexpr std::uint16_t kIbss = 3;
inline constexpr std::uint16_t kAssociated = 4;
inline constexpr std::uint16_t kSearchingAgain = 5;
}  // namespace port_status

// The 60-byte descriptor in front of every frame: the driver fills it in
// before a frame goes to a transmit buffer, the firmware fills it in ahead
// of a frame it puts into a receive buffer. Both directions share one
// layout (the status word is the receive status; rate and transmit control
// are the driver's); the frame body follows at byte 60.
namespace frame_desc {
inline constexpr std::size_t kBytes = 60;
inline constexpr std::size_t kStatus = 0;
inline constexpr std::size_t kRate = 10;
inline constexpr std::size_t kTxControl = 12;
inline constexpr std::size_t kFrameControl = 14;
inline constexpr std::size_t kDuration = 16;
inline constexpr std::size_t kAddress1 = 18;
inline constexpr std::size_t kAddress2 = 24;
inline constexpr std::size_t kAddress3 = 30;
inline constexpr std::size_t kSequenceControl = 36;
inline constexpr std::size_t kAddress4 = 38;
inline constexpr std::size_t kDataLength = 44;
inline constexpr std::size_t kDestination = 46;
inline constexpr std::size_t kSource = 52;
inline constexpr std::size_t kLengthOrType = 58;
}  // namespace frame_desc

// Receive status bits, the first word of a receive buffer.
namespace rx_status {
inline constexpr std::uint16_t kBadFrame = 0x0001;
// The payload begins with an RFC 1042 header (AA AA 03 00 00 00, type).
inline constexpr std::uint16_t kRfc1042 = 0x2000;
// The payload begins with an 802.1H header (AA AA 03 00 00 F8, type); only
// when the firmware decrypted the frame.
inline constexpr std::uint16_t kBridgeTunnel = 0x4000;
}  // namespace rx_status

// Byte offsets within a scan result entry (info::kScanEntryWords or
// info::kScanEntryWithRatesWords long); words are little-endian.
namespace scan_entry {
inline constexpr std::size_t kChannel = 0;
inline constexpr std::size_t kNoise = 2;
inline constexpr std::size_t kSignal = 4;
inline constexpr std::size_t kBssid = 6;  // 6 bytes
inline constexpr std::size_t kBeaconInterval = 12;
inline constexpr std::size_t kCapability = 14;
inline constexpr std::size_t kSsidLength = 16;
inline constexpr std::size_t kSsid = 18;  // 32 bytes
inline constexpr std::size_t kSsidMax = 32;
// Rates in 500 kbit/s units, bit 0x80 marking a basic rate, up to a zero
// byte or the end of the entry.
inline constexpr std::size_t kRates = 50;
// Only entries of the longer format (32 words) reach it.
inline constexpr std::size_t kAtimWindow = 62;
}  // namespace scan_entry

// Where the firmware wants data for a non-volatile write (record 0xFD01).
struct DownloadBuffer {
  std::uint16_t page = 0;
  std::uint16_t offset = 0;
  std::uint16_t length = 0;

  std::uint32_t address() const { return (static_cast<std::uint32_t>(page) << 7) | offset; }
};

// The stored-settings area: split into a read and a write window when the
// third data word of record 0xFD04 is 1, one window otherwise.
inline constexpr std::uint32_t kConfigMemorySplitRead = 0x390000;
inline constexpr std::uint32_t kConfigMemorySplitWrite = 0x3F0000;
inline constexpr std::uint32_t kConfigMemoryUnified = 0x7F0000;
inline constexpr std::size_t kConfigMemoryMaxBytes = 1024;

// What the radio can be set to, whoever asks: keywords, MIB requests and
// networks heard on the air alike.
namespace radio {
inline constexpr std::uint16_t kChannelFirst = 1;
inline constexpr std::uint16_t kChannelLast = 14;
inline constexpr std::uint16_t kBeaconPeriodMin = 100;
inline constexpr std::uint16_t kBeaconPeriodMax = 1000;
}  // namespace radio

}  // namespace core
