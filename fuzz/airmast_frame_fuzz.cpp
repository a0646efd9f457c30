// A datagram from the network as the manager takes it: the frame check, then
// every reply parser on the payload. A parsed record emitted again must parse
// to the same bytes.

#include "airmast/wire/ap_config_record.h"
#include "airmast/wire/firmware_messages.h"
#include "airmast/wire/frame.h"
#include "airmast/wire/keepalive_reply.h"
#include "airmast/wire/search_reply_record.h"
#include "airmast/wire/session_requests.h"
#include "airmast/wire/station_table.h"
#include "airmast/wire/status_word.h"
#include "fuzz/fuzz_input.h"

using koral_fuzz::require;

namespace {

// Parses the payload as Record, emits it, parses that output and emits again. The check compares
// the two emitted byte runs, not the payload, so a record may accept input that differs from its
// own emitted form; only the emitted form must be stable.
template <typename Record>
void round_trip(std::span<const std::uint8_t> payload, const char* what) {
  const auto parsed = Record::parse(payload);
  // A payload this record refuses is no failure: only accepted payloads must round trip.
  if (!parsed) return;
  const auto bytes = parsed->emit();
  const auto again = Record::parse(bytes);
  require(again.has_value(), what);
  const auto bytes_again = again->emit();
  require(std::equal(bytes.begin(), bytes.end(), bytes_again.begin(), bytes_again.end()), what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> datagram(data, size);
  const auto checked = airmast::check_frame(datagram);
  // A frame of unknown type still yields a header and payload view, so it gets the same bounds
  // checks as a good frame. The payload must hold exactly header.length bytes and lie wholly
  // inside the datagram.
  if (checked.fault == airmast::FrameFault::kNone || checked.fault == airmast::FrameFault::kUnknownType) {
    require(checked.payload.size() == checked.header.length, "payload holds header.length bytes");
    require(checked.payload.data() >= data && checked.payload.data() + checked.payload.size() <= data + size,
            "payload inside the datagram");
  }
  // Any fault ends the run here, unknown type included, so only fully checked frames reach the
  // parsers.
  if (checked.fault != airmast::FrameFault::kNone) return 0;
  const auto payload = checked.payload;
  // Every parser gets the same payload whatever the frame's type, so each one also meets bytes
  // laid out for the other records.
  round_trip<airmast::SearchReplyRecord>(payload, "search reply");
  round_trip<airmast::KeepAliveReply>(payload, "keep-alive reply");
  round_trip<airmast::AddressPayload>(payload, "address payload");
  round_trip<airmast::FirmwareBlockReply>(payload, "firmware block reply");
  round_trip<airmast::ApConfigRecord>(payload, "configuration record");
  round_trip<airmast::StationTable>(payload, "station table");
  (void)airmast::parse_status_word(payload);
  return 0;
}
