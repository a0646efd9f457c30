#pragma once
// koralreq: information requests sent by name to a simulated adapter, the
// way a utility or the network stack sends them, with the answers shown as
// people read them (numbers, addresses, texts, records, MIB values).
//
// The tool's steps are taken from the command line, then each is run
// through a sender that reaches the adapter; the text of its outcome is what
// gets printed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "apps/common/command_line.h"
#include "platform/ndis/ndis.h"
#include "sim/adapter/adapter_bus.h"

namespace koralreq {

using Bytes = std::vector<std::uint8_t>;

// A buffer from its description: pieces joined with "+", each one of
//   u8:N  u16:N  u32:N   little-endian numbers (decimal or 0x hexadecimal)
//   hex:0A0B0C           bytes as hexadecimal digits
//   text:abc             the characters as they stand
//   mac:02:11:22:33:44:55
//   zero:N               N zero bytes
std::variant<Bytes, std::string> parse_bytes(std::string_view text);

struct Step {
  enum class Kind { Query, Set, Mib, Record, List };
  explicit Step(Kind k = Kind::Query, NDIS_OID o = 0) : kind(k), oid(o) {}

  Kind kind;
  NDIS_OID oid;
  std::optional<Bytes> buffer;  // none: a query asks how much it needs first
  std::uint32_t object = 0;     // MIB object
  std::uint16_t record = 0;     // record id
};

struct Plan {
  std::vector<std::pair<std::string, std::string>> keywords;
  sim::AdapterBus bus = sim::AdapterBus::PcCard;
  // The adapter of a running driver host, reached through KORALIOC; none:
  // a simulated adapter of the tool's own.
  std::optional<std::string> adapter;
  std::vector<Step> steps;
};
// The tool's command line: options, then steps as subcommands, each step
// added to `plan` as it is parsed (a step may come more than once).
std::unique_ptr<CLI::App> command_line(Plan& plan);

struct Result {
  NDIS_STATUS status = NDIS_STATUS_FAILURE;
  unsigned done = 0;
  unsigned needed = 0;
  Bytes bytes;  // the buffer after the request
};
using Sender = std::function<Result(bool as_set, NDIS_OID oid, Bytes buffer)>;

struct StepReport {
  std::string text;     // what came of it, as printed
  bool failed = false;  // a request of the step did not succeed
};
// Runs one step and says what came of it.
StepReport run_step(const Step& step, const Sender& send);

// The answer of `oid` (its first `done` bytes) as a person reads it.
std::string describe_answer(NDIS_OID oid, const Bytes& bytes, unsigned done);
// A configuration record: length, id and data words.
std::string describe_record(const Bytes& bytes, unsigned done);
// A MIB record after a get or set.
std::string describe_mib(const Bytes& bytes, unsigned done);
std::optional<std::uint32_t> mib_object_by_name(std::string_view name);
std::string_view mib_object_name(std::uint32_t object);

}  // namespace koralreq
