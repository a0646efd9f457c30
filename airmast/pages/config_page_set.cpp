/*
 * Spreads a received configuration record over the pages and gathers it back. load_record parses
 * the bytes, keeps the record as it came, hands it to each page in turn and notes whether both the
 * general and radius pages took it. build and build_record refuse while that flag is false;
 * otherwise they start from a fresh record, carry the firmware name over from the received one and
 * let each page fill its part. clear_all disables or empties every page and drops the flag, so a
 * build after it reports kNotLoaded until a record loads again.
 */
#include "airmast/pages/config_page_set.h"

namespace airmast {

ConfigPageSet::ConfigPageSet(PageContext context, const platform::OwnAddress& own_address)
    : context_(context), own_address_(own_address), general_(context), radius_(context), filters_(context) {}

void ConfigPageSet::clear_all() {
  loaded_ = false;
  general_.enable(false);
  radius_.enable(false);
  filters_.clear();
  if (firmware_) firmware_->enable(false);
  options_.enable(false);
  stations_.clear();
}

void ConfigPageSet::load_record(std::span<const std::uint8_t> bytes) {
  const auto record = ApConfigRecord::parse(bytes);
  // A record that does not parse leaves everything as it was, loaded_ and received_ included.
  if (!record) return;
  received_ = *record;
  // Each page stops at its own first bad value; the pages after it still
  // get the record.
  const bool general = general_.load(*record);
  const bool radius = radius_.load(*record);
  loaded_ = general && radius;
  filters_.load(*record);
  if (firmware_) firmware_->load(*record);
  options_.load(*record);
}

bool ConfigPageSet::apply_checks() {
  if (!loaded_) {
    context_.error(kNotLoaded);
    return false;
  }
  return radius_.apply_check();
}

std::optional<ApConfigRecord> ConfigPageSet::build() {
  if (!loaded_) {
    context_.error(kNotLoaded);
    return std::nullopt;
  }
  ApConfigRecord record;
  if (received_) {
    // The firmware page edits nothing of the record: its file name travels back as it came.
    record.firmware_name = received_->firmware_name;
  }
  Ipv4Bytes manager{};
  // The manager address is this machine's own address, looked up at build time and converted to
  // bytes for the general page.
  ip_text_to_bytes(own_address_.lookup(), manager);
  if (!general_.fill(record, manager)) return std::nullopt;
  if (!radius_.fill(record)) return std::nullopt;
  filters_.fill(record);
  // The snapshot is taken only after the general and radius pages filled without refusing; either
  // refusal returns before it.
  filters_.take_snapshot();
  options_.fill(record);
  return record;
}

std::optional<std::vector<std::uint8_t>> ConfigPageSet::build_record() {
  const auto record = build();
  if (!record) return std::nullopt;
  const auto bytes = record->emit();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void ConfigPageSet::undo() {
  general_.undo();
  radius_.undo();
  filters_.undo();
  options_.undo();
}

}  // namespace airmast
