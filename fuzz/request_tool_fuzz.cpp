// The request tool's side: the buffer text a user types, a command line of
// steps, and the answers an adapter sends back described for a person, with
// any length done claimed.

#include <string>
#include <vector>

#include "apps/common/tests/refusal.h"
#include "apps/koralreq/request_tool.h"
#include "fuzz/fuzz_input.h"
#include "platform/ndis/status_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  koral_fuzz::Input in(data, size);
  const std::uint8_t what = in.u8();
  if (what < 0x40) {
    (void)koralreq::parse_bytes(in.text(in.remaining()));
  } else if (what < 0x80) {
    std::vector<std::string> args;
    std::string current;
    for (char c : in.text(in.remaining())) {
      if (c == ' ') {
        args.push_back(current);
        current.clear();
      } else {
        current.push_back(c);
      }
    }
    args.push_back(current);
    koralreq::Plan plan;
    const auto app = koralreq::command_line(plan);
    (void)koral_cli::refusal(*app, std::move(args));
  } else {
    const std::uint32_t oid = in.u32();
    const unsigned done = in.u16();
    const auto rest = in.remaining();
    const koralreq::Bytes bytes(rest.begin(), rest.end());
    (void)koralreq::describe_answer(oid, bytes, done);
    (void)koralreq::describe_record(bytes, done);
    (void)koralreq::describe_mib(bytes, done);
    (void)platform::status_symbol(oid);
    (void)koralreq::mib_object_name(oid);
  }
  return 0;
}
