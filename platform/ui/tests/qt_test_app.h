#pragma once
// The application object of a test program that makes widgets: created once
// before the first test, on the offscreen platform (tests never open windows
// on a desktop), and destroyed after the last.

#include <QApplication>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/testing/scratch_dir.h"

namespace koral_testing {

class QtTestApp final : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt keeps a runtime folder; without one of the session's it would make
    // one in the temporary directory and leave it there.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
      runtime_.emplace();
      ::chmod(runtime_->path().c_str(), 0700);
      ::setenv("XDG_RUNTIME_DIR", runtime_->path().c_str(), 1);
    }
    static int argc = 1;
    static char name[] = "koral_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override {
    app_.reset();
    if (runtime_) {
      ::unsetenv("XDG_RUNTIME_DIR");
      runtime_.reset();
    }
  }

 private:
  std::optional<ScratchDir> runtime_;
  std::unique_ptr<QApplication> app_;
};

// Put `KORAL_QT_TEST_APP();` once in one source file of the test program.
#define KORAL_QT_TEST_APP()                                                                                   \
  [[maybe_unused]] static ::testing::Environment* const koral_qt_test_app =                               \
      ::testing::AddGlobalTestEnvironment(new ::koral_testing::QtTestApp)

}  // namespace koral_testing
