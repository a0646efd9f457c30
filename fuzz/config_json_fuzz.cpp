// airmastctl's configuration as JSON, the way `apply` reads a file: the JSON
// reader, then the fields checked and written through the pages. Whatever the
// reader takes prints to a text that reads back to the same value, and
// printing that again gives the same text.

#include "airmast/pages/config_page_set.h"
#include "airmast/pages/tests/page_fixture.h"
#include "apps/airmastctl/config_fields.h"
#include "fuzz/fuzz_input.h"
#include "platform/net/own_address.h"

using koral_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto parsed = airmastctl::parse_json(text, error);
  if (!parsed) {
    require(!error.empty(), "a refusal says why");
    return 0;
  }
  const std::string printed = airmastctl::json_text(*parsed);
  const auto again = airmastctl::parse_json(printed, error);
  require(again && *again == *parsed, "what is printed reads back the same");
  require(airmastctl::json_text(*again) == printed, "printing it again gives the same text");

  const auto fields = airmastctl::parse_configuration(*parsed, error);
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
