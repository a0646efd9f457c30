/*
 * Emulates one access point's side of the management protocol, turning each checked request frame
 * into reply frames with send delays and doing no I/O itself. handle drops everything while the
 * device restarts, ends a session its holder has let lapse, picks at most one injected fault, and
 * passes the request to answer, which changes the shared session, record, password and firmware
 * state. A session runs in order: connect, then login from the same endpoint, then privileged
 * requests. A firmware transfer needs start, then blocks 1..count in order. Successful
 * configuration, reset and firmware writes call restart, which ends the session and silences the
 * device.
 */
#include "sim/ap/ap_device.h"

#include <algorithm>

#include "airmast/wire/checksum.h"
#include "airmast/wire/firmware_messages.h"
#include "airmast/wire/frame.h"
#include "airmast/wire/keepalive_reply.h"
#include "airmast/wire/local_config_request.h"
#include "airmast/wire/search_reply_record.h"
#include "airmast/wire/session_requests.h"
#include "airmast/wire/status_word.h"
#include "airmast/wire/wire.h"

namespace sim {

using namespace airmast;

namespace {

// The manager's image buffer: 1 MiB, the leading zero block included.
constexpr std::size_t kMaxImage = 1u << 20;
// Offset in a finished firmware image where the two marker bytes and the big-endian version are
// looked for.
constexpr std::size_t kImageVersionBlock = 256 + 8;
// Type given to replies under a kUnknownType fault.
constexpr std::uint16_t kUnknownReplyType = 99;

bool zero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

bool usable_address(const Ipv4Bytes& a) { return a[0] != 0 && a[0] != 255 && a[3] != 0 && a[3] != 255; }

}  // namespace

DeviceSetup complete(DeviceSetup setup) {
  if (zero(setup.gateway)) setup.gateway = {setup.address[0], setup.address[1], setup.address[2], 1};
  if (zero(setup.segment)) setup.segment = setup.address;
  setup.segment[3] = 0;
  if (zero(setup.mac)) setup.mac = {0x02, 0x4B, setup.address[0], setup.address[1], setup.address[2], setup.address[3]};
  return setup;
}

ApDevice::ApDevice(const DeviceSetup& setup)
    : setup_(complete(setup)),
      password_(setup_.password),
      segment_(setup_.segment),
      link_quality_(setup_.link_quality),
      signal_level_(setup_.signal_level),
      alarm_bits_(setup_.alarm_bits),
      faults_(setup_.faults) {
  RecordIdentity id;
  id.address = setup_.address;
  id.subnet_mask = setup_.subnet_mask;
  id.gateway = setup_.gateway;
  id.mac = setup_.mac;
  id.ap_type = setup_.ap_type;
  id.ssid = setup_.ssid;
  id.channel = setup_.channel;
  id.firmware_version = setup_.firmware_version;
  // A stored record that record_fault rejects is replaced by the factory record built from the
  // setup.
  record_ = setup_.record && record_fault(*setup_.record).empty() ? *setup_.record : default_record(id);

  // Two stations that look associated since shortly before the device was
  // switched on.
  for (std::uint8_t i = 1; i <= 2; ++i) {
    StationEntry station;
    station.mac = {0x00, 0x60, 0xB3, setup_.mac[4], setup_.mac[5], i};
    station.address = {setup_.address[0], setup_.address[1], setup_.address[2], static_cast<std::uint8_t>(100 + i)};
    station.link_quality = static_cast<std::uint16_t>(10 + i);
    station.signal_strength = static_cast<std::uint16_t>(8 + i);
    station.connected_seconds = 3600u * i;
    stations_.push_back(station);
  }
}

// Read from the record, so address and MAC follow any new settings a manager writes; segment_ does
// not.
Ipv4Bytes ApDevice::address() const { return read_identity(record_).address; }

MacBytes ApDevice::mac() const { return read_identity(record_).mac; }

void ApDevice::end_session() {
  holder_.reset();
  holder_endpoint_ = {};
  logged_in_ = false;
  transfer_started_ = false;
}

// Silence runs from `now`; restarting() stays true until now + restart_time.
void ApDevice::restart(platform::TimePoint now) {
  end_session();
  silent_until_ = now + setup_.restart_time;
  ++restarts_;
}

// True only when the payload parses and names the current holder; false with no session.
bool ApDevice::holder_address(std::span<const std::uint8_t> payload) const {
  const auto request = AddressPayload::parse(payload);
  return request && holder_ && request->address == *holder_;
}

ApDevice::Reply ApDevice::status_reply(std::uint16_t type, bool ok) const {
  const auto status = emit_status_word(ok ? kStatusSuccess : kStatusFailure);
  return Reply{type, std::vector<std::uint8_t>(status.begin(), status.end())};
}

std::vector<OutgoingDatagram> ApDevice::handle(std::span<const std::uint8_t> datagram, const platform::Endpoint& from,
                                               platform::TimePoint now) {
  // While restarting, every datagram is dropped and counted, even well-formed ones.
  if (restarting(now)) {
    ++ignored_;
    return {};
  }
  const CheckedFrame checked = check_frame(datagram);
  if (checked.fault != FrameFault::kNone) {
    ++ignored_;
    return {};
  }
  const std::uint16_t type = checked.header.type;
  // Checked before faults and before last_heard_ is updated, so a stale holder loses the session
  // even when this request is its own.
  if (holder_ && now - last_heard_ > setup_.session_timeout) end_session();

  // Every fault counts the requests of its type; the first that applies
  // to this one shapes it.
  std::optional<Fault> fault;
  for (auto it = faults_.begin(); it != faults_.end();) {
    Fault& f = *it;
    if (f.request_type != 0 && f.request_type != type) {
      ++it;
      continue;
    }
    const int n = f.seen++;
    if (fault || n < f.skip || (n - f.skip) % std::max(1, f.every) != 0) {
      ++it;
      continue;
    }
    fault = f;
    // A count of -1 never reaches zero, so that fault stays until clear_faults.
    it = f.count > 0 && --f.count == 0 ? faults_.erase(it) : it + 1;
  }
  // Returning before last_heard_ is set means a request lost this way does not keep the session
  // alive.
  if (fault && fault->kind == Fault::Kind::kNoReply) return {};
  if (fault && fault->kind == Fault::Kind::kRestart) {
    restart(now);
    return {};
  }

  if (from_holder(from)) last_heard_ = now;
  std::vector<OutgoingDatagram> out;
  auto replies = answer(type, checked.payload, from, now);
  // The request was still answered, so any state change it made stands.
  if (fault && fault->kind == Fault::Kind::kLostReply) return {};
  for (auto& reply : replies) {
    MessageHeader header{reply.type, 0, 0, 1};
    if (fault && fault->kind == Fault::Kind::kUnknownType) header.type = kUnknownReplyType;
    auto bytes = encode_frame(header, reply.payload);
    if (!bytes) continue;
    platform::Duration delay = reply.delay;
    if (fault) {
      switch (fault->kind) {
        case Fault::Kind::kLateReply:
          delay += fault->delay;
          break;
        case Fault::Kind::kBadChecksum:
          (*bytes)[5] ^= 0x01;
          break;
        case Fault::Kind::kOversize:
          // Pads the payload with zeros to one byte past MSG_LEN and sets the length field at
          // offset 2 to match, so the frame is consistent but too long.
          bytes->resize(kHeaderSize + MSG_LEN + 1, 0);
          put_be16(*bytes, 2, MSG_LEN + 1);
          break;
        default:
          break;
      }
    }
    // The copy is taken before the move on the next line.
    if (fault && fault->kind == Fault::Kind::kDuplicateReply) out.push_back(OutgoingDatagram{*bytes, from, delay});
    out.push_back(OutgoingDatagram{std::move(*bytes), from, delay});
  }
  return out;
}

std::vector<ApDevice::Reply> ApDevice::answer(std::uint16_t type, std::span<const std::uint8_t> payload,
                                              const platform::Endpoint& from, platform::TimePoint now) {
  switch (type) {
    case MSG_CONNECT_REQ: {
      const auto request = AddressPayload::parse(payload);
      if (!request) return {};
      // A connect while another PC holds the session changes nothing; the reply names the current
      // holder, telling the newcomer who has it.
      if (!holder_ || *holder_ == request->address) {
        // A new connect from the holder starts its session afresh.
        holder_ = request->address;
        holder_endpoint_ = from;
        logged_in_ = false;
        last_heard_ = now;
      }
      const auto named = AddressPayload{*holder_}.emit();
      return {Reply{MSG_CONNECT_RSP, {named.begin(), named.end()}}};
    }
    case MSG_DISCONNECT_REQ:
      if (holder_address(payload)) end_session();
      return {};
    case MSG_LOGIN_REQ: {
      const auto request = LoginRequest::parse(payload);
      // Login must name the holder's address and match the current password. On success the
      // session moves to the sending endpoint.
      const bool ok = request && holder_ && *holder_ == request->own_address && request->password.text == password_;
      if (ok) {
        logged_in_ = true;
        holder_endpoint_ = from;
        last_heard_ = now;
      }
      return {status_reply(MSG_LOGIN_RSP, ok)};
    }
    case MSG_CHANGE_PASSWORD_REQ: {
      const auto request = ChangePasswordRequest::parse(payload);
      const bool ok = request && holder_ && *holder_ == request->own_address &&
                      request->old_password.text == password_ && password_length_valid(request->new_password.text);
      if (ok) password_ = request->new_password.text;
      return {status_reply(MSG_CHANGE_PASSWORD_RSP, ok)};
    }
    case MSG_SET_DEFAULTS_REQ: {
      const bool ok = from_holder(from) && logged_in_;
      if (ok) {
        // Factory settings, but the device stays where it is on the network
        // and keeps its firmware and password.
        RecordIdentity id = read_identity(record_);
        id.ssid = setup_.ssid;
        id.channel = setup_.channel;
        id.ap_type = setup_.ap_type;
        id.description.clear();
        record_ = default_record(id);
      }
      return {status_reply(MSG_SET_DEFAULTS_RSP, ok)};
    }
    case MSG_RESET_REQ: {
      const bool ok = from_holder(from) && logged_in_;
      // The reply is built before restart, and handle still sends it, so the manager sees success
      // before the device goes silent.
      std::vector<Reply> out{status_reply(MSG_RESET_RSP, ok)};
      if (ok) restart(now);
      return out;
    }
    case MSG_KEEPALIVE_REQ: {
      std::uint16_t bits = alarm_bits_;
      // Bit 0 flips in odd periods: with alarm_flap 10 s, now 15 s is period 1 (flipped), 25 s
      // period 2 (as set).
      if (setup_.alarm_flap > platform::Duration::zero() && (now / setup_.alarm_flap) % 2 == 1) bits ^= 1;
      const auto reply = KeepAliveReply{link_quality_, signal_level_, 0, bits}.emit();
      return {Reply{MSG_KEEPALIVE_RSP, {reply.begin(), reply.end()}}};
    }
    case MSG_FW_START_REQ: {
      // A device that will not take an image simply does not get ready.
      if (!(from_holder(from) && logged_in_ && holder_address(payload))) return {};
      transfer_started_ = true;
      next_block_ = 1;
      incoming_image_.clear();
      return {status_reply(MSG_FW_START_RSP, true)};
    }
    case MSG_FW_BLOCK_REQ:
      if (!(from_holder(from) && logged_in_ && transfer_started_)) {
        const auto refused = FirmwareBlockReply{kStatusFailure, 0}.emit();
        return {Reply{MSG_FW_BLOCK_RSP, {refused.begin(), refused.end()}}};
      }
      return firmware_block(payload, now);
    case MSG_FW_STOP_REQ: {
      const bool ok = from_holder(from) && logged_in_;
      if (ok) {
        transfer_started_ = false;
        incoming_image_.clear();
      }
      return {status_reply(MSG_FW_STOP_RSP, ok)};
    }
    case MSG_SEARCH_REQ: {
      if (!SearchRequest::parse(payload)) return {};
      const RecordIdentity id = read_identity(record_);
      SearchReplyRecord reply;
      reply.address = id.address;
      reply.subnet_mask = id.subnet_mask;
      reply.gateway = id.gateway;
      reply.set_ssid(id.ssid);
      reply.channel = id.channel;
      reply.mac = id.mac;
      const auto bytes = reply.emit();
      return {Reply{MSG_SEARCH_RSP, {bytes.begin(), bytes.end()}}};
    }
    case MSG_LOCAL_CONFIG_REQ: {
      const auto request = LocalConfigRequest::parse(payload);
      // Sent to the whole segment: only the device it names answers.
      if (!request || request->mac != mac()) return {};
      // Channel 1..14, an SSID of 1..32 bytes and a usable address are required, along with the
      // current password; no session is needed.
      const bool ok = request->password.text == password_ && usable_address(request->new_address) &&
                      request->channel >= 1 && request->channel <= 14 && !request->ssid.empty() &&
                      request->ssid.size() <= 32;
      std::vector<Reply> out{status_reply(MSG_LOCAL_CONFIG_RSP, ok)};
      if (ok) {
        write_network(record_, request->new_address, request->new_subnet_mask, request->new_gateway);
        write_radio(record_, request->ssid, request->channel);
        restart(now);
      }
      return out;
    }
    case MSG_STATION_LIST_REQ:
      if (!holder_address(payload)) return {};
      return {Reply{MSG_STATION_LIST_RSP, station_table(now)}};
    case MSG_GET_CONFIG_REQ:
      if (!holder_address(payload)) return {};
      return {Reply{MSG_GET_CONFIG_RSP, {record_.begin(), record_.end()}}};
    case MSG_SET_CONFIG_REQ: {
      // Needs the holder endpoint, a login and a payload record_fault accepts. The callback fires
      // only after the record is replaced.
      const bool ok = from_holder(from) && logged_in_ && record_fault(payload).empty();
      if (!ok) return {status_reply(MSG_SET_CONFIG_RSP, false)};
      const ConfigRecord next = taken_record(record_, payload);
      // Compared before record_ is overwritten.
      const bool restarts = needs_restart(record_, next);
      record_ = next;
      if (record_changed_) record_changed_(record_);
      std::vector<Reply> out{status_reply(MSG_SET_CONFIG_RSP, true)};
      // New network or radio settings take effect with a restart; the rest
      // at once.
      if (restarts) restart(now);
      return out;
    }
    default:
      // Replies and the codes the manager ignores mean nothing to a device.
      return {};
  }
}

std::vector<ApDevice::Reply> ApDevice::firmware_block(std::span<const std::uint8_t> payload,
                                                      platform::TimePoint now) {
  auto ack = [](std::int32_t status, std::uint16_t block, platform::Duration delay = {}) {
    const auto bytes = FirmwareBlockReply{status, block}.emit();
    return Reply{MSG_FW_BLOCK_RSP, {bytes.begin(), bytes.end()}, delay};
  };
  // The last block taken in order, 0 before any; failure acks name it so the sender resumes after
  // it.
  const auto last_good = static_cast<std::uint16_t>(next_block_ - 1);
  const auto block = FirmwareBlockRequest::parse(payload);
  if (!block) return {ack(kStatusFailure, last_good)};
  const std::uint32_t total = block->image_length;
  const std::uint16_t count = block->block_count;
  const std::uint16_t k = block->block_number;
  // count must equal total / kFirmwareBlockData + 1. With B-byte blocks, total 2B+r needs count 3,
  // the last block r bytes. An exact multiple of B needs a final block of zero bytes.
  if (total == 0 || total > kMaxImage || count != total / kFirmwareBlockData + 1 || k < 1 || k > count) {
    return {ack(kStatusFailure, last_good)};
  }
  const std::size_t expected_size = k < count ? kFirmwareBlockData : total % kFirmwareBlockData;
  if (block->data.size() != expected_size) return {ack(kStatusFailure, last_good)};

  // Re-sending block 1 discards the partial image and restarts the count.
  if (k == 1) {
    // The first block (again) starts the image afresh.
    incoming_image_.assign(total, 0);
    next_block_ = 1;
  }
  // Catches blocks arriving before block 1 and a changed image length mid-transfer.
  if (incoming_image_.size() != total) return {ack(kStatusFailure, static_cast<std::uint16_t>(next_block_ - 1))};
  // Acknowledged without rewriting the data.
  if (k < next_block_) return {ack(kStatusSuccess, k)};  // a repeat of one already taken
  // A gap is refused with the last in-order block, so blocks are never stored out of order.
  if (k > next_block_) return {ack(kStatusFailure, static_cast<std::uint16_t>(next_block_ - 1))};

  std::copy(block->data.begin(), block->data.end(),
            incoming_image_.begin() + static_cast<std::ptrdiff_t>((k - 1) * kFirmwareBlockData));
  next_block_ = static_cast<std::uint16_t>(k + 1);
  if (k < count) return {ack(kStatusSuccess, k)};

  // The checksum covers the whole image, zero-filled to `total`, and is compared with the one the
  // last block carries.
  if (message_checksum(incoming_image_) != block->image_checksum) {
    // The whole image is unusable: ask for it from the start.
    next_block_ = 1;
    return {ack(kStatusFailure, 0)};
  }
  firmware_image_ = std::move(incoming_image_);
  incoming_image_.clear();
  ++firmware_writes_;
  // If the two marker bytes sit at the offset, the next two form the version big-endian: 0x02 then
  // 0x05 gives 0x0205.
  if (firmware_image_.size() >= kImageVersionBlock + 4 && firmware_image_[kImageVersionBlock] == 0xBE &&
      firmware_image_[kImageVersionBlock + 1] == 0xAF) {
    write_firmware_version(record_, static_cast<std::uint16_t>((firmware_image_[kImageVersionBlock + 2] << 8) |
                                                               firmware_image_[kImageVersionBlock + 3]));
  }
  // Two acks: the last block at once, then kFirmwareWritten after firmware_write_time.
  std::vector<Reply> out{ack(kStatusSuccess, count), ack(kStatusSuccess, kFirmwareWritten, setup_.firmware_write_time)};
  // Silence begins now, as restarting() checks now < silent_until_, and lasts until
  // firmware_write_time plus restart_time have passed.
  restart(now + setup_.firmware_write_time);
  return out;
}

std::vector<StationEntry> ApDevice::associated(platform::TimePoint now) const {
  const auto seconds = [](platform::Duration d) {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
  };
  std::vector<StationEntry> out = stations_;
  for (auto& s : out) s.connected_seconds += seconds(now);
  if (setup_.station_churn > platform::Duration::zero()) {
    // Odd periods have the visitor associated, even ones not.
    const auto period = now / setup_.station_churn;
    if (period % 2 == 1) {
      StationEntry visitor;
      visitor.mac = {0x02, 0x60, 0xB3, setup_.mac[4], setup_.mac[5], 0xEE};
      visitor.address = {setup_.address[0], setup_.address[1], setup_.address[2], 150};
      visitor.link_quality = 9;
      visitor.signal_strength = 7;
      // With churn 60 s at 90 s, period 1 is odd, so the visitor shows 30 connected seconds.
      visitor.connected_seconds = seconds(now - period * setup_.station_churn);
      out.push_back(visitor);
    }
  }
  return out;
}

std::vector<std::uint8_t> ApDevice::station_table(platform::TimePoint now) const {
  const std::vector<StationEntry> stations = associated(now);
  StationTable table;
  table.part = 1;  // one part: the manager empties its list first
  // Stations beyond kStationSlots are left out.
  table.count = static_cast<std::uint32_t>(std::min(stations.size(), kStationSlots));
  std::copy_n(stations.begin(), table.count, table.entries.begin());
  const auto bytes = table.emit();
  return {bytes.begin(), bytes.end()};
}

}  // namespace sim
