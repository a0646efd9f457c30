#pragma once
// A registry file of the test's own in a fresh folder, removed afterwards
// (after the test's own members, which may still write to it as they go).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/testing/scratch_dir.h"

namespace platform {

class RegistryFileTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_ / "registry.db"; }

  koral_testing::ScratchDir scratch_;
  std::filesystem::path dir_ = scratch_.path();
};

}  // namespace platform
