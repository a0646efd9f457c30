// A configuration record as a device sends it, through the pages, out as the
// JSON `config --json` prints and back in as `apply` reads it: apply takes
// back what config printed, unchanged, so the record built after the apply is
// the record built before it. A record the pages do not load builds nothing.

#include "airmast/pages/config_page_set.h"
#include "airmast/pages/tests/page_fixture.h"
#include "apps/airmastctl/config_fields.h"
#include "fuzz/fuzz_input.h"
#include "platform/net/own_address.h"

using koral_fuzz::require;

namespace {

struct Loaded : airmast::testing::Boxes {
  explicit Loaded(std::span<const std::uint8_t> record) { pages.load_record(record); }
  platform::FixedOwnAddress own{"192.168.1.20"};
  airmast::ConfigPageSet pages{context, own};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Short inputs are laid over a good record, so the fuzzer starts from
  // records the pages load.
  auto record = airmast::testing::good_record().emit();
  std::copy_n(data, std::min(size, record.size()), record.begin());

  Loaded before(record);
  const auto built = before.pages.build();
  if (!built) return 0;

  const std::string printed = airmastctl::json_text(airmastctl::read_configuration(before.pages));
  std::string error;
  const auto parsed = airmastctl::parse_json(printed, error);
  require(parsed.has_value(), "what config --json prints is JSON");
  const auto fields = airmastctl::parse_configuration(*parsed, error);
  if (!fields) {
    std::fprintf(stderr, "%s\n", error.c_str());
    koral_fuzz::broken("apply takes what config --json printed");
  }
  Loaded after(record);
  for (const auto& field : *fields) {
    const auto refused = airmastctl::write_value(after.pages, field);
    if (!refused.empty()) {
      std::fprintf(stderr, "%s\n", refused.c_str());
      koral_fuzz::broken("apply writes every field config --json printed");
    }
  }
  require(after.pages.build() == built, "the record after the apply is the record before it");
  return 0;
}
