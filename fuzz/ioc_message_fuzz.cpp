// KORALIOC messages as the driver host reads a request and as the client
// library reads a reply and an adapter list. Whatever is taken, written out
// again and read back, is the same message.

#include "fuzz/fuzz_input.h"
#include "platform/ioc/ioc_protocol.h"

using koral_fuzz::require;
namespace ioc = platform::ioc;

// Reads the same bytes three ways: as a request, as a reply and as an adapter list. Each reading
// is checked on its own.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  const auto parsed_request = ioc::parse_request(bytes);
  // Only the Request alternative of the result is checked; any other alternative ends this part
  // with no check.
  if (const auto* request = std::get_if<ioc::Request>(&parsed_request)) {
    require(request->data.size() <= ioc::kMaxData, "a request's buffer is within the largest");
    const auto again = ioc::parse_request(ioc::emit(*request));
    const auto* back = std::get_if<ioc::Request>(&again);
    // The request is compared field by field on kind, code and data.
    require(back && back->kind == request->kind && back->code == request->code && back->data == request->data,
            "a request written out reads back the same");
  }
  const auto parsed_reply = ioc::parse_reply(bytes);
  if (const auto* reply = std::get_if<ioc::Reply>(&parsed_reply)) {
    require(reply->data.size() <= ioc::kMaxData, "a reply's buffer is within the largest");
    const auto again = ioc::parse_reply(ioc::emit(*reply));
    const auto* back = std::get_if<ioc::Reply>(&again);
    // The reply is compared on all five fields: kind, status, done, needed and data.
    require(back && back->kind == reply->kind && back->status == reply->status && back->done == reply->done &&
                back->needed == reply->needed && back->data == reply->data,
            "a reply written out reads back the same");
  }
  if (const auto adapters = ioc::parse_adapters(bytes)) {
    for (const auto& a : *adapters) {
      // An adapter's name, description and parameters must each be at most 0xFFFF bytes long.
      require(a.name.size() <= 0xFFFF && a.description.size() <= 0xFFFF && a.parameters.size() <= 0xFFFF,
              "an adapter's texts fit their counts");
    }
    // The whole parsed list is compared with the list read back from its emitted form.
    require(ioc::parse_adapters(ioc::emit_adapters(*adapters)) == adapters, "an adapter list reads back the same");
  }
  return 0;
}
