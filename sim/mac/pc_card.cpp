/*
 * Ties a firmware and its register front-end to one bus, both reading the bus's clock, and keeps
 * them attached at the base address while inserted.
 */
#include "sim/mac/pc_card.h"

namespace sim {

PcCard::PcCard(platform::IoBus& bus, std::uint64_t base, MacRegisterFrontEnd::Mapping mapping,
               AdapterIdentity identity)
    : bus_(bus),
      base_(base),
      firmware_([&bus] { return bus.now(); }, std::move(identity)),
      registers_(firmware_, [&bus] { return bus.now(); }, mapping) {
  insert();
}

PcCard::~PcCard() { remove(); }

bool PcCard::insert() {
  // A failed attach leaves the card out.
  if (!inserted_) inserted_ = bus_.attach(base_, registers_.span(), registers_);
  return inserted_;
}

void PcCard::remove() {
  if (inserted_) bus_.detach(base_);
  inserted_ = false;
}

}  // namespace sim
