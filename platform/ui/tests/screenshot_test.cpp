/*
 * Checks that render_window draws a window's own painting beneath an added title bar whose sampled
 * colour is the palette's Highlight, and adds no bar for an untitled window. It also checks that
 * save_screenshot writes that image as a PNG and returns false for a path in a directory that does
 * not exist.
 */
#include "platform/ui/screenshot.h"

#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/testing/scratch_dir.h"

namespace {

TEST(Screenshot, DrawsTheWindowUnderATitleBarAndWritesAPng) {
  QWidget window;
  window.setWindowTitle("Quillon Wireless LAN Settings");
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("Link quality:"));
  window.resize(300, 120);

  const QImage image = platform::render_window(window);
  ASSERT_EQ(image.width(), 300);
  ASSERT_GT(image.height(), 120);
  // The bar is whatever render_window added above the window's 120 rows; its colour is sampled
  // halfway down, two pixels in from the left.
  const int bar = image.height() - 120;
  EXPECT_EQ(image.pixelColor(2, bar / 2), window.palette().color(QPalette::Highlight));
  // The body is the window's own painting, below the bar.
  EXPECT_EQ(image.copy(0, bar, 300, 120), window.grab().toImage().convertToFormat(image.format()));

  QWidget untitled;
  untitled.resize(50, 40);
  // Without a title no bar is added, so the image is the window's own size.
  EXPECT_EQ(platform::render_window(untitled).size(), QSize(50, 40));

  koral_testing::ScratchDir dir;
  const QString path = QString::fromStdString((dir / "window.png").string());
  ASSERT_TRUE(platform::save_screenshot(window, path));
  QImage back;
  ASSERT_TRUE(back.load(path, "PNG"));
  EXPECT_EQ(back.size(), image.size());
  // A missing directory makes the save fail rather than create it.
  EXPECT_FALSE(platform::save_screenshot(window, QString::fromStdString((dir / "no/such/dir.png").string())));
}

}  // namespace
