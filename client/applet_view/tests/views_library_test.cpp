// The window front end as the applet library finds it: loaded by name,
// declining without a display, and otherwise a presenter with a working
// loop on a QApplication of its own. No QApplication exists here before.
#include <QApplication>
#include <dlfcn.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "client/applet/applet.h"
#include "platform/testing/scratch_dir.h"

namespace {

using Create = applet::SheetPresenter* (*)();

Create load_create() {
  void* library = ::dlopen(KORALCFG_VIEWS_FILE, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(library, nullptr) << ::dlerror();
  if (!library) return nullptr;
  return reinterpret_cast<Create>(::dlsym(library, "KoralCfgCreatePresenter"));
}

TEST(ViewsLibrary, DeclinesWithoutADisplayAndOtherwiseRunsOnQt) {
  Create create = load_create();
  ASSERT_NE(create, nullptr);
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) ::unsetenv(name);
  EXPECT_EQ(create(), nullptr);
  EXPECT_EQ(QApplication::instance(), nullptr);

  koral_testing::ScratchDir runtime;
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  ::chmod(runtime.path().c_str(), 0700);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::unique_ptr<applet::SheetPresenter> presenter(create());
  ASSERT_NE(presenter, nullptr);
  EXPECT_NE(QApplication::instance(), nullptr);
  EXPECT_EQ(presenter->orientation(), applet::Orientation::kLandscape) << "the offscreen screen is 800 x 600";
  bool ran = false;
  presenter->loop().post([&] { ran = true; });
  EXPECT_TRUE(presenter->loop().run_until([&] { return ran; }, std::chrono::seconds(5)));
  presenter.reset();
  EXPECT_EQ(QApplication::instance(), nullptr) << "the application made for the presenter goes with it";
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
