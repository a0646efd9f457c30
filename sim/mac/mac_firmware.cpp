/*
 * Simulates the MAC firmware the driver talks to: commands, event bits with an interrupt line,
 * buffers addressed by id and byte offset, records, and a word-addressed memory. issue only stores
 * a command as pending with a due time. Each driver-facing accessor calls advance, which runs the
 * command once due and raises the completion event. Receive, information and allocation events
 * come from queues of buffer ids that acknowledge pops one at a time. Records move through staging
 * bytes keyed by record id, which the read and write record commands fill or commit.
 */
#include "sim/mac/mac_firmware.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string_view>

#include "drivers/core/hw/config_record.h"
#include "drivers/core/hw/mac_defs.h"
#include "platform/bytes/byte_order.h"

namespace sim {

namespace {

using namespace std::chrono_literals;

// Firmware buffer ids: transmit buffers 0x0100-0x1000, frame buffers (receive
// and information) from 0x2000; all below the record ids.
constexpr std::uint16_t transmit_id(std::size_t i) { return static_cast<std::uint16_t>(0x0100 * (i + 1)); }
// The first frame buffer is 0x2000 and the second 0x2100. Neither this range nor the transmit
// range contains 0, which the buffer id queries return for an empty queue.
constexpr std::uint16_t frame_id(std::size_t i) { return static_cast<std::uint16_t>(0x2000 + 0x0100 * i); }
// The most a record window holds.
constexpr std::size_t kRecordWindowBytes = 4096;

// Packs two characters per word, the first in the low byte: "AB" gives 0x4241, and "ABC" gives
// 0x4241, 0x0043. An even-length text gets no terminating zero word.
std::vector<std::uint16_t> text_words(std::string_view text) {
  std::vector<std::uint16_t> words((text.size() + 1) / 2, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    words[i / 2] = static_cast<std::uint16_t>(words[i / 2] | (static_cast<std::uint8_t>(text[i]) << ((i % 2) * 8)));
  }
  return words;
}

// Reuses the core record packing for bytes and keeps only its data words.
std::vector<std::uint16_t> bytes_words(std::span<const std::uint8_t> bytes) {
  return core::bytes_record(0, bytes).data;
}

}  // namespace

AdapterIdentity AdapterIdentity::numbered(unsigned n) {
  AdapterIdentity id;
  id.address = MacFirmware::kPermanentAddress;
  // n is added to the last two address bytes as one 16-bit number, and any carry goes into byte 3.
  // Example: low bytes FF FF with n = 1 become 00 00, and byte 3 grows by one.
  const unsigned low = ((id.address[4] << 8) | id.address[5]) + n;
  id.address[3] = static_cast<std::uint8_t>(id.address[3] + (low >> 16));
  id.address[4] = static_cast<std::uint8_t>(low >> 8);
  id.address[5] = static_cast<std::uint8_t>(low);
  char serial[16];
  // The result modulo 2^32 has at most ten digits, so prefix plus digits fill at most 12 of the 16
  // bytes and are never truncated.
  std::snprintf(serial, sizeof serial, "KQ%010u", 123456789u + n);
  id.serial = serial;
  return id;
}

MacFirmware::MacFirmware(Clock clock, AdapterIdentity identity)
    : clock_(std::move(clock)), identity_(std::move(identity)) {
  using namespace core::rid;
  // Information records.
  records_[kDownloadBuffer] = {kDownloadPage, kDownloadOffset, kDownloadLength};
  records_[kAdapterVariant] = {0x0001, 0x0002, 0x0000, 0x0000, 0x0003};
  records_[kMemoryLayout] = {0x0000, 0x0000, 0x0000, 0x0000};
  records_[kAdapterSerial] = text_words(identity_.serial);
  records_[kChannelMask] = {0x07FF};
  records_[kRegulatoryDomains] = {0x0001, 0x0010};
  // Version 1.7.3: (d2 << 16) | (d3 << 8) | d1.
  records_[kFirmwareVersion] = {0x001F, 0x0003, 0x0001, 0x0007};
  records_[kFirmwareLevel] = {0x001F, 0x0001, 0x0001, 0x0007, 0x0008};
  records_[kPortStatus] = {core::port_status::kDisabled};
  records_[kCurrentBssid] = {0, 0, 0};
  records_[kLinkQuality] = {0, 0};
  // 0x0008 is the highest bit of the default rate mask 0x000F set below, the same value a write of
  // that mask would produce.
  records_[kCurrentTxRate] = {0x0008};
  records_[kWepCapable] = {0x0001};
  records_[kSignalLevel] = {0, 0};
  records_[kAuthenticationInUse] = {0x0000};
  records_[kPhyType] = {0x0002};
  records_[kCurrentChannel] = {11};
  records_[kFirmwareVersionExtension] = {0x0000, 0x0002};
  // A zero word, then the name; the driver keeps the part before the ".".
  std::vector<std::uint16_t> identity_record = {0x0000};
  for (std::uint16_t w : text_words("QUILLON STA.1.7.3")) identity_record.push_back(w);
  // The closing zero word ends the name even when it has an even number of characters.
  identity_record.push_back(0);
  records_[kIdentity] = identity_record;
  // Configuration records start from the firmware's own defaults.
  records_[kPortType] = {1};
  records_[kStationAddress] = bytes_words(identity_.address);
  records_[kDesiredSsid] = core::text_record(kDesiredSsid, "").data;
  records_[kOwnChannel] = {11};
  records_[kOwnSsid] = core::text_record(kOwnSsid, "").data;
  records_[kMaxDataLength] = {2312};
  records_[kStationName] = core::text_record(kStationName, "").data;
  records_[kRtsThreshold] = {2432};
  records_[kFragmentationThreshold] = {2432};
  records_[kTxRateMask] = {0x000F};
}

// ---- time

platform::Duration MacFirmware::duration(std::uint16_t code) const {
  // Durations set per command take precedence over these defaults.
  if (auto it = durations_.find(code); it != durations_.end()) return it->second;
  switch (code) {
    case core::cmd::kInitialise: return 1000us;
    case core::cmd::kProgramCommit: return 2000us;
    case core::cmd::kReadRecord:
    case core::cmd::kWriteRecord: return 30us;
    default: return 40us;
  }
}

void MacFirmware::advance() {
  if (!pending_ || pending_->never || clock_() < pending_->due) return;
  const IssuedCommand c = pending_->command;
  // The slot is cleared before completion. complete checks events and the interrupt, which call
  // advance again; with the slot empty they find no command and cannot complete it twice.
  pending_.reset();
  complete(c);
}

// ---- events

std::uint16_t MacFirmware::event_status() {
  advance();
  // Allocation, receive and information bits are not stored. They read set while their queue holds
  // an id, so acknowledging one id leaves the bit set if more are queued.
  std::uint16_t events = raised_;
  if (!allocation_queue_.empty()) events |= core::ev::kAllocation;
  if (!receive_queue_.empty()) events |= core::ev::kReceive;
  if (!information_queue_.empty()) events |= core::ev::kInformation;
  return events;
}

void MacFirmware::set_interrupt_enable(std::uint16_t mask) {
  interrupt_enable_ = mask;
  update_interrupt();
}

void MacFirmware::acknowledge(std::uint16_t bits) {
  advance();
  raised_ = static_cast<std::uint16_t>(raised_ & ~bits);
  // An acknowledged allocation only leaves the queue, and the transmit buffer stays allocated.
  // Acknowledged receive and information buffers return to the free frame buffer pool.
  if ((bits & core::ev::kAllocation) && !allocation_queue_.empty()) allocation_queue_.pop_front();
  if ((bits & core::ev::kReceive) && !receive_queue_.empty()) {
    frame_buffers_in_use_.erase(receive_queue_.front());
    receive_queue_.pop_front();
  }
  if ((bits & core::ev::kInformation) && !information_queue_.empty()) {
    frame_buffers_in_use_.erase(information_queue_.front());
    information_queue_.pop_front();
  }
  update_interrupt();
}

bool MacFirmware::interrupt_asserted() { return (event_status() & interrupt_enable_) != 0; }

void MacFirmware::update_interrupt() {
  const bool asserted = interrupt_asserted();
  // The callback fires only on a rising edge. Raising more events while the line is asserted calls
  // nothing until the line has dropped.
  const bool rising = asserted && !line_;
  line_ = asserted;
  if (rising && on_interrupt) on_interrupt();
}

void MacFirmware::raise_events(std::uint16_t bits) {
  raised_ |= bits;
  update_interrupt();
}

// ---- commands

bool MacFirmware::busy() {
  advance();
  // A command marked never-completing keeps this true for as long as it stays pending.
  return stuck_busy_ || pending_.has_value();
}

void MacFirmware::set_log_capacity(std::size_t entries) {
  commands_.set_capacity(entries);
  record_writes_.set_capacity(entries);
  transmitted_.set_capacity(entries);
}

void MacFirmware::issue(std::uint16_t code, std::uint16_t p0, std::uint16_t p1, std::uint16_t p2) {
  // A command issued while busy is dropped without trace, so the driver must wait for the previous
  // one. Whether it never completes is fixed here, at issue time.
  if (busy()) return;
  const IssuedCommand c{code, {p0, p1, p2}, clock_()};
  commands_.push_back(c);
  pending_ = Pending{c, c.at + duration(code), never_complete_.count(code) > 0};
}

std::uint16_t MacFirmware::status() {
  advance();
  return status_;
}

std::uint16_t MacFirmware::response(int i) {
  advance();
  // std::array::at throws for an index outside 0 to 2.
  return responses_.at(static_cast<std::size_t>(i));
}

void MacFirmware::complete(const IssuedCommand& c) {
  std::array<std::uint16_t, 3> responses = {c.params[0], 0, 0};
  std::uint16_t failure = 0;
  // A failure set for this code replaces execution entirely: the command has no effect beyond
  // reporting the failure bits.
  if (auto it = failing_.find(c.code); it != failing_.end()) {
    failure = it->second;
  } else {
    failure = execute(c, responses);
  }
  // The low byte echoes the command, so a finished command never reads 0
  // unless it was the initialise command.
  status_ = static_cast<std::uint16_t>((failure & core::kStatusFailureMask) | (c.code & 0x00FF));
  responses_ = responses;
  raised_ |= core::ev::kCommandCompleted;
  update_interrupt();
}

std::uint16_t MacFirmware::execute(const IssuedCommand& c, std::array<std::uint16_t, 3>& responses) {
  switch (c.code) {
    case core::cmd::kInitialise:
      reset_runtime();
      return 0;
    case core::cmd::kEnable:
    case core::cmd::kDisable:
      port_enabled_ = c.code == core::cmd::kEnable;
      records_[core::rid::kPortStatus] = {port_enabled_ ? core::port_status::kSearching : core::port_status::kDisabled};
      if (on_port_enabled) on_port_enabled(port_enabled_);
      return 0;
    case core::cmd::kAllocate: return do_allocate(c.params[0], responses);
    case core::cmd::kTransmit: return do_transmit(c.params[0]);
    case core::cmd::kInquire: return do_inquire(c.params[0]);
    case core::cmd::kReadRecord: return do_read_record(c.params[0]);
    case core::cmd::kWriteRecord: return do_write_record(c.params[0]);
    case core::cmd::kProgramEnable:
      // Parameter 0 is the low word of the target address, parameter 1 the high word and parameter
      // 2 the byte count: 0x1000, 0x0002, 64 programs 64 bytes at 0x21000.
      program_ = Program{static_cast<std::uint32_t>(c.params[0] | (c.params[1] << 16)), c.params[2]};
      return 0;
    case core::cmd::kProgramCommit: return do_program_commit();
    default: return kStatusRejected;
  }
}

void MacFirmware::reset_runtime() {
  port_enabled_ = false;
  records_[core::rid::kPortStatus] = {core::port_status::kDisabled};
  // Frees every allocated transmit buffer and in-use frame buffer. Queues, staged records, raised
  // events and pending programming are dropped. Records, memory and statistics stay as they are,
  // apart from the port status.
  for (std::uint16_t id : allocated_) buffers_.erase(id);
  allocated_.clear();
  for (std::uint16_t id : frame_buffers_in_use_) buffers_.erase(id);
  frame_buffers_in_use_.clear();
  allocation_queue_.clear();
  receive_queue_.clear();
  information_queue_.clear();
  staging_.clear();
  program_.reset();
  raised_ = 0;
}

std::uint16_t MacFirmware::do_allocate(std::uint16_t bytes, std::array<std::uint16_t, 3>& responses) {
  // Whatever size is asked for, the buffer gets the full kBufferBytes. Free ids are handed out
  // lowest first.
  if (bytes == 0 || bytes > kBufferBytes) return kStatusRejected;
  for (std::size_t i = 0; i < kTransmitBuffers; ++i) {
    const std::uint16_t id = transmit_id(i);
    if (allocated_.count(id)) continue;
    allocated_.insert(id);
    buffers_[id].assign(kBufferBytes, 0);
    // The id is reported twice, as response 0 and through the allocation event.
    allocation_queue_.push_back(id);
    responses[0] = id;
    return 0;
  }
  return kStatusRejected;
}

std::uint16_t MacFirmware::do_transmit(std::uint16_t id) {
  if (!allocated_.count(id)) return kStatusRejected;
  const std::vector<std::uint8_t>& b = buffers_[id];
  const std::size_t data_length = platform::get_le16(b, 44);
  // The descriptor's data length is clamped, so the frame sent is the 60 descriptor bytes plus at
  // most the rest of the buffer.
  const std::size_t size = 60 + std::min(data_length, kBufferBytes - 60);
  send_frame(id, std::vector<std::uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(size)));
  // The buffer is the driver's again once the frame is on its way.
  allocation_queue_.push_back(id);
  return 0;
}

std::uint16_t MacFirmware::do_inquire(std::uint16_t what) {
  if (what != core::info::kStatistics) return kStatusRejected;
  // With no free frame buffer the inquiry is rejected and the counters carry over to the next
  // report.
  if (!deliver_information(core::info::kStatistics, statistics_)) return kStatusRejected;
  // The counters count from the last report: the driver adds the reports up.
  statistics_ = {};
  return 0;
}

std::uint16_t MacFirmware::do_read_record(std::uint16_t id) {
  auto it = records_.find(id);
  if (it == records_.end()) return kStatusRejected;
  core::Record r{id, it->second};
  std::vector<std::uint8_t> bytes = r.emit();
  // Overrides patch only the emitted bytes, the length word at 0 and the id word at 2. The stored
  // record stays intact while the driver reads a changed header.
  if (auto o = header_overrides_.find(id); o != header_overrides_.end()) {
    if (o->second.length) core::put_le16(bytes, 0, *o->second.length);
    if (o->second.id) core::put_le16(bytes, 2, *o->second.id);
  }
  // Marked as not host-written, so the next host write starts a new record and the corrupt
  // read-back does not apply to these bytes.
  staging_[id] = Staging{std::move(bytes), false};
  return 0;
}

std::uint16_t MacFirmware::do_write_record(std::uint16_t id) {
  // Information records belong to the firmware.
  if (id >= 0xFD00) return kStatusRejected;
  auto it = staging_.find(id);
  if (it == staging_.end()) return kStatusRejected;
  auto record = core::Record::parse(it->second.bytes);
  // The staged bytes must parse as a record with the command's id. A mismatch leaves the stored
  // record unchanged.
  if (!record || record->id != id) return kStatusRejected;
  records_[id] = record->data;
  // The station sends at the fastest rate the mask allows; the rate in use
  // reads back as that one bit.
  if (id == core::rid::kTxRateMask && !record->data.empty()) {
    // Only the low four bits count: 0x000B gives 0x0008 and 0x0006 gives 0x0004. A mask with none
    // of them set leaves the rate in use as it was.
    if (const std::uint16_t mask = record->data[0] & 0x000F; mask != 0)
      records_[core::rid::kCurrentTxRate] = {static_cast<std::uint16_t>(std::bit_floor(mask))};
  }
  // The staged bytes stay readable, but the next host write replaces them instead of patching
  // them.
  it->second.written_by_host = false;
  WrittenRecord written{id, record->data};
  if (on_record_written) on_record_written(written);
  record_writes_.push_back(std::move(written));
  return 0;
}

std::uint16_t MacFirmware::do_program_commit() {
  if (!program_) return kStatusRejected;
  // Data is copied from the download buffer's page and offset.
  const std::uint32_t source = core::DownloadBuffer{kDownloadPage, kDownloadOffset, 0}.address();
  std::uint32_t target = program_->address;
  // In the split layout the settings are programmed through their write
  // window and appear in their read window.
  if (split_memory_layout() && target >= core::kConfigMemorySplitWrite &&
      target < core::kConfigMemorySplitWrite + 0x10000) {
    // Example: a target 0x40 bytes past the start of the split write window lands 0x40 bytes past
    // the start of the split read window.
    target = target - core::kConfigMemorySplitWrite + core::kConfigMemorySplitRead;
  }
  // Copies whole words, so an odd count rounds up: 3 bytes copies the words at offsets 0 and 2.
  for (std::uint32_t i = 0; i < program_->bytes; i += 2) {
    set_memory_word(target + i, memory_word(source + i));
  }
  // Dropping the program makes a second commit without a new enable fail.
  program_.reset();
  return 0;
}

void MacFirmware::send_frame(std::uint16_t buffer_id, std::vector<std::uint8_t> descriptor_and_payload) {
  TransmittedFrame frame{buffer_id, std::move(descriptor_and_payload)};
  // Callbacks see the frame before it enters the log, as on_record_written does for writes.
  if (on_transmit) on_transmit(frame);
  transmitted_.push_back(std::move(frame));
}

void MacFirmware::set_never_completes(std::uint16_t code, bool never) {
  if (never) {
    never_complete_.insert(code);
  } else {
    never_complete_.erase(code);
  }
}

void MacFirmware::fail_command(std::uint16_t code, std::uint16_t status_bits) {
  if (status_bits == 0) {
    failing_.erase(code);
  } else {
    // Failure bits outside the mask are dropped. Passing zero clears the failure instead.
    failing_[code] = status_bits & core::kStatusFailureMask;
  }
}

void MacFirmware::set_readback_corrupt(std::uint16_t id, bool corrupt) {
  if (corrupt) {
    corrupt_readback_.insert(id);
  } else {
    corrupt_readback_.erase(id);
  }
}

// ---- buffers

namespace {

// Copies what `from` holds at `position` onwards into `out`; zeros beyond.
void copy_out(const std::vector<std::uint8_t>& from, std::uint32_t position, std::span<std::uint8_t> out) {
  // A position at or past the end copies nothing, and the whole output is zero-filled.
  const std::size_t n = position < from.size() ? std::min(out.size(), from.size() - position) : 0;
  if (n > 0) std::copy_n(from.begin() + position, n, out.begin());
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), std::uint8_t{0});
}

}  // namespace

std::uint8_t MacFirmware::read_byte(std::uint16_t id, std::uint32_t position) {
  std::uint8_t value = 0;
  read_bytes(id, position, std::span(&value, 1));
  return value;
}

void MacFirmware::write_byte(std::uint16_t id, std::uint32_t position, std::uint8_t value) {
  write_bytes(id, position, std::span(&value, 1));
}

void MacFirmware::read_bytes(std::uint16_t id, std::uint32_t position, std::span<std::uint8_t> out) {
  if (is_record_id(id)) {
    auto it = staging_.find(id);
    // A record id with nothing staged reads as zeros.
    if (it == staging_.end()) return copy_out({}, position, out);
    const std::vector<std::uint8_t>& bytes = it->second.bytes;
    copy_out(bytes, position, out);
    // The corrupted read-back shows in the record's last byte.
    const std::size_t last = bytes.size() - 1;
    // Only bytes the host wrote, for an id marked corrupt, are altered, and only when the read
    // covers the last byte. Example: reading 8 staged bytes from position 0 puts the inverse of
    // byte 7 at out[7].
    if (!bytes.empty() && last >= position && last - position < out.size() && it->second.written_by_host &&
        corrupt_readback_.count(id)) {
      out[last - position] = static_cast<std::uint8_t>(~bytes[last]);
    }
    return;
  }
  auto it = buffers_.find(id);
  if (it == buffers_.end()) return copy_out({}, position, out);
  copy_out(it->second, position, out);
}

void MacFirmware::write_bytes(std::uint16_t id, std::uint32_t position, std::span<const std::uint8_t> data) {
  if (is_record_id(id)) {
    if (position >= kRecordWindowBytes || data.empty()) return;
    const std::size_t n = std::min<std::size_t>(data.size(), kRecordWindowBytes - position);
    Staging& s = staging_[id];
    // The first host write after a read or commit discards the staged bytes, so no leftovers from
    // a read-back mix into the new record.
    if (!s.written_by_host) {
      s.bytes.clear();
      s.written_by_host = true;
    }
    // Writes may come in any order. A gap left by writing past the current end reads as zero.
    if (s.bytes.size() < position + n) s.bytes.resize(position + n, 0);
    std::copy_n(data.begin(), n, s.bytes.begin() + position);
    return;
  }
  auto it = buffers_.find(id);
  // Writes to an unknown id are ignored and writes past the end are clipped. Buffers never grow.
  if (it == buffers_.end() || position >= it->second.size()) return;
  const std::size_t n = std::min<std::size_t>(data.size(), it->second.size() - position);
  std::copy_n(data.begin(), n, it->second.begin() + position);
}

std::uint16_t MacFirmware::receive_buffer_id() {
  advance();
  // 0 stands for an empty queue, since no buffer id is 0.
  return receive_queue_.empty() ? 0 : receive_queue_.front();
}

std::uint16_t MacFirmware::information_buffer_id() {
  advance();
  return information_queue_.empty() ? 0 : information_queue_.front();
}

std::uint16_t MacFirmware::allocation_buffer_id() {
  advance();
  return allocation_queue_.empty() ? 0 : allocation_queue_.front();
}

std::vector<std::uint8_t> MacFirmware::buffer(std::uint16_t id) const {
  auto it = buffers_.find(id);
  // Returns a copy, or an empty vector for an unknown id.
  return it == buffers_.end() ? std::vector<std::uint8_t>{} : it->second;
}

std::optional<std::uint16_t> MacFirmware::take_frame_buffer() {
  // Receive and information frames share these buffers, handed out lowest id first and cleared to
  // zeros.
  for (std::size_t i = 0; i < kFrameBuffers; ++i) {
    const std::uint16_t id = frame_id(i);
    if (frame_buffers_in_use_.count(id)) continue;
    frame_buffers_in_use_.insert(id);
    buffers_[id].assign(kBufferBytes, 0);
    return id;
  }
  return std::nullopt;
}

bool MacFirmware::deliver_frame(std::span<const std::uint8_t> descriptor_and_payload) {
  auto id = take_frame_buffer();
  if (!id) return false;
  std::vector<std::uint8_t>& b = buffers_[*id];
  // A frame longer than the buffer is truncated. When every frame buffer is in use, nothing is
  // queued and the caller gets false.
  std::copy_n(descriptor_and_payload.begin(), std::min(descriptor_and_payload.size(), b.size()), b.begin());
  receive_queue_.push_back(*id);
  update_interrupt();
  return true;
}

bool MacFirmware::deliver_information(std::uint16_t type, std::span<const std::uint16_t> words) {
  auto id = take_frame_buffer();
  if (!id) return false;
  std::vector<std::uint8_t>& b = buffers_[*id];
  // The count leaves room for the length and type words. The length word also counts the type
  // word, so five data words give 6.
  const std::size_t count = std::min(words.size(), kBufferBytes / 2 - 2);
  core::put_le16(b, 0, static_cast<std::uint16_t>(count + 1));
  core::put_le16(b, 2, type);
  for (std::size_t i = 0; i < count; ++i) core::put_le16(b, 4 + i * 2, words[i]);
  information_queue_.push_back(*id);
  update_interrupt();
  return true;
}

// ---- memory

std::uint16_t MacFirmware::memory_word(std::uint32_t address) const {
  // Addresses are rounded down to even, so 0x1001 and 0x1000 name the same word. A word never
  // written reads 0.
  auto it = memory_.find(address & ~1u);
  return it == memory_.end() ? 0 : it->second;
}

void MacFirmware::set_memory_word(std::uint32_t address, std::uint16_t value) { memory_[address & ~1u] = value; }

bool MacFirmware::split_memory_layout() const {
  auto it = records_.find(core::rid::kMemoryLayout);
  // Word 2 of the memory layout record selects the split layout when it is 1. A record without
  // word 2 means unified.
  return it != records_.end() && it->second.size() >= 3 && it->second[2] == 1;
}

void MacFirmware::set_split_memory_layout(bool split) {
  std::vector<std::uint16_t>& r = records_[core::rid::kMemoryLayout];
  // A record too short to hold word 2 is widened to four words first.
  if (r.size() < 3) r.resize(4, 0);
  r[2] = split ? 1 : 0;
}

std::uint32_t MacFirmware::config_memory_address() const {
  return split_memory_layout() ? core::kConfigMemorySplitRead : core::kConfigMemoryUnified;
}

// ---- records

std::optional<std::vector<std::uint16_t>> MacFirmware::record(std::uint16_t id) const {
  auto it = records_.find(id);
  if (it == records_.end()) return std::nullopt;
  return it->second;
}

void MacFirmware::set_record(std::uint16_t id, std::vector<std::uint16_t> data) { records_[id] = std::move(data); }

void MacFirmware::remove_record(std::uint16_t id) { records_.erase(id); }

void MacFirmware::override_record_header(std::uint16_t id, std::optional<std::uint16_t> length,
                                         std::optional<std::uint16_t> reported_id) {
  // A later override for the same id replaces the earlier one. An empty field leaves that header
  // word as emitted.
  header_overrides_[id] = HeaderOverride{length, reported_id};
}

}  // namespace sim
