// airmastctl's configuration as JSON, the way `apply` reads a file: the JSON
// reader, then the fields checked and written through the pages. Whatever the
// reader takes prints to a text that reads back to the same value, and
// printing that again gives the same text.

#include "airmast/pages/config_page_set.h"
#include "airmast/pages/tests/page_fixture.h"
#include "apps/airmastctl/config_fields.h"
#include "apps/airmastctl/json_value.h"
#include "fuzz/fuzz_input.h"
#include "platform/net/own_address.h"

using airmastctl::JsonValue;
using koral_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = JsonValue::parse(text);
  if (!parsed.value) {
    require(!parsed.error.empty(), "a refusal says why");
    return 0;
  }
  for (const int indent : {0, 2}) {
    const std::string printed = parsed.value->dump(indent);
    const auto again = JsonValue::parse(printed);
    require(again.value && *again.value == *parsed.value, "what is printed reads back the same");
    require(again.value->dump(indent) == printed, "printing it again gives the same text");
  }

  std::string error;
  const auto fields = airmastctl::parse_configuration(*parsed.value, error);
  if (!fields) {
    require(!error.empty(), "a refused configuration says why");
    return 0;
  }
  airmast::testing::Boxes boxes;
  platform::FixedOwnAddress own{"192.168.1.20"};
  airmast::ConfigPageSet pages{boxes.context, own};
  pages.load_record(airmast::testing::good_record().emit());
  for (const auto& field : *fields) (void)airmastctl::write_value(pages, field);
  (void)pages.build();
  return 0;
}
