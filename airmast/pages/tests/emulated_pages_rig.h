#pragma once
// The manager with its real pages against devices emulated on loopback UDP,
// on the virtual clock (see airmast/session/tests/emulated_harness.h).

#include "airmast/pages/config_page_set.h"
#include "airmast/session/tests/emulated_harness.h"

namespace airmast::testing {

template <>
struct PagesFor<ConfigPageSet> {
  static ConfigPageSet make(platform::MessageBox& boxes, platform::OwnAddress& own) {
    return ConfigPageSet(PageContext{boxes, [] { return std::string_view("Airmast"); }}, own);
  }
};

using PagesRig = EmulatedHarness<ConfigPageSet>;

}  // namespace airmast::testing
