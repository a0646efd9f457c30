#pragma once
// What every bring-up tells the firmware and learns from it: identity and
// capability records read, the settings written as configuration records,
// what the controller needs for frames prepared and the station address settled. Failures
// are collected as bits of two masks and logged once; the sequence itself
// never fails the bring-up.

#include <cstdint>

#include "drivers/core/adapter/adapter_context.h"

namespace core {

struct ConfigurationMasks {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
};

ConfigurationMasks run_configuration_sequence(AdapterContext& adapter);

// The identity text of record 0xFFFF's data: what follows the first zero
// word, up to its end or a NUL, cut at the first ".".
std::string identity_text(const Record& identity);

}  // namespace core
