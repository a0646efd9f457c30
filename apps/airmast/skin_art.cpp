/*
 * Draws every skin picture with QPainter at the size asked for. skin_art makes an image of that
 * size, fills it with the rail colour and passes it to the painter for the element asked. Tabs and
 * buttons take their text from hotspot_label, so labels are looked up by hotspot number in one
 * place. The alarm indicator's five frames come from one painter whose brightness rises and falls
 * with the frame number. The title bar's minimise and close buttons have a painter of their own.
 * The window caches these images, and the tests compare window pixels with fresh calls of
 * skin_art.
 */
#include "apps/airmast/skin_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace airmast::window {

namespace {

// The palette: a deep blue frame around a light page area.
const QColor kFrameDark(16, 38, 74);
const QColor kFrameLight(42, 86, 140);
const QColor kRail(28, 58, 102);
const QColor kPage(236, 239, 244);
const QColor kAccent(255, 176, 32);
const QColor kText(235, 241, 250);

// Bold unless asked otherwise; a pixel size, not a point size, keeps the text the same height
// whatever the screen's DPI.
QFont label_font(int pixel_size, bool bold = true) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  return font;
}

// Coordinates are in window pixels: a 50-pixel title band, the rail 101 pixels wide on the left,
// the accent band from y 80 to 86 under the tabs, and the light page area below it.
void paint_background(QPainter& p, int w, int h) {
  QLinearGradient title(0, 0, 0, 50);
  title.setColorAt(0, kFrameLight);
  title.setColorAt(1, kFrameDark);
  p.fillRect(0, 0, w, 50, title);
  p.fillRect(0, 50, w, h - 50, kRail);
  // The tab row's band and the page area below it.
  p.fillRect(101, 80, w - 101, 6, kAccent);
  p.fillRect(101, 86, w - 101, h - 86, kPage);
  p.setPen(kText);
  p.setFont(label_font(22));
  p.drawText(QRect(112, 8, 400, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Airmast"));
  p.setFont(label_font(11, false));
  p.drawText(QRect(240, 8, 400, 34), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Wireless LAN access point manager"));
  // Below the buttons: the rail ends in a quiet gradient.
  QLinearGradient foot(0, 390, 0, h);
  foot.setColorAt(0, kRail);
  foot.setColorAt(1, kFrameDark);
  // The foot gradient runs from y 391 to the bottom and only across the rail's 101-pixel width.
  p.fillRect(0, 391, 101, h - 391, foot);
}

void paint_logo(QPainter& p, int w, int h) {
  QLinearGradient back(0, 0, 0, h);
  back.setColorAt(0, kFrameLight);
  back.setColorAt(1, kFrameDark);
  p.fillRect(0, 0, w, h, back);
  // A mast sending out its waves.
  const QPointF top(w / 2.0, 24);
  p.setPen(QPen(kText, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(top, QPointF(w / 2.0 - 12, h - 8));
  p.drawLine(top, QPointF(w / 2.0 + 12, h - 8));
  p.drawLine(QPointF(w / 2.0 - 7, h - 24), QPointF(w / 2.0 + 7, h - 24));
  p.setPen(QPen(kAccent, 2.5, Qt::SolidLine, Qt::RoundCap));
  for (int r : {7, 13, 19}) {
    const QRectF arc(top.x() - r, top.y() - r, 2 * r, 2 * r);
    // Qt measures angles in sixteenths of a degree, so each arc starts at 30 degrees and sweeps
    // 120 over the apex, at radii 7, 13 and 19.
    p.drawArc(arc, 30 * 16, 120 * 16);
  }
  p.setBrush(kAccent);
  p.setPen(Qt::NoPen);
  p.drawEllipse(top, 3.5, 3.5);
}

// The indicator: a lamp and the word "Alarm". `level` 0 to 4 brightens the
// lamp through the animation; -1 is the idle grey.
void paint_alarm(QPainter& p, int w, int h, QColor lamp, int level) {
  p.fillRect(0, 0, w, h, kRail);
  const QPointF centre(12, h / 2.0);
  QColor core = lamp;
  // The lightening rises and then falls over the frames: levels 0 to 4 give factors 100, 118, 136,
  // 118 and 100. Frames 1 and 3 therefore look alike, as do 0 and 4, and factor 100 leaves the
  // colour as it is.
  if (level >= 0) core = lamp.lighter(100 + 18 * (level <= 2 ? level : 4 - level));
  QRadialGradient glow(centre, 8);
  glow.setColorAt(0, core.lighter(160));
  glow.setColorAt(1, core.darker(140));
  p.setBrush(glow);
  p.setPen(QPen(kFrameDark, 1));
  p.drawEllipse(centre, 7, 7);
  p.setPen(kText);
  p.setFont(label_font(12));
  p.drawText(QRect(26, 0, w - 26, h), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Alarm"));
}

enum class Look { Normal, Hover, Selected };

void paint_tab(QPainter& p, int w, int h, int tab, Look look) {
  p.fillRect(0, 0, w, h, kRail);
  QPainterPath shape;
  // The shape runs 8 pixels past the bottom and the clip below cuts that off, so only the top
  // corners show rounded.
  shape.addRoundedRect(QRectF(1.5, 3.5, w - 3, h + 8), 7, 7);
  QLinearGradient fill(0, 0, 0, h);
  switch (look) {
    case Look::Normal:
      fill.setColorAt(0, QColor(70, 110, 160));
      fill.setColorAt(1, QColor(44, 78, 124));
      break;
    case Look::Hover:
      fill.setColorAt(0, QColor(104, 150, 204));
      fill.setColorAt(1, QColor(60, 102, 156));
      break;
    case Look::Selected:
      fill.setColorAt(0, QColor(255, 206, 110));
      fill.setColorAt(1, kAccent);
      break;
  }
  p.setClipRect(0, 0, w, h);
  p.fillPath(shape, fill);
  p.setPen(QPen(kFrameDark, 1));
  p.drawPath(shape);
  p.setPen(look == Look::Selected ? kFrameDark : kText);
  p.setFont(label_font(12));
  p.drawText(QRect(0, 4, w, h - 4), Qt::AlignCenter, QString::fromLatin1(hotspot_label(tab)));
}

void paint_button(QPainter& p, int w, int h, int hotspot, bool hover) {
  p.fillRect(0, 0, w, h, kRail);
  // Inset 4 pixels at the sides and 3 at the top and bottom, at half-pixel positions so the
  // 1-pixel antialiased outline lands on whole pixels.
  const QRectF face(4.5, 3.5, w - 9, h - 7);
  QLinearGradient fill(0, face.top(), 0, face.bottom());
  fill.setColorAt(0, hover ? QColor(255, 206, 110) : QColor(64, 104, 156));
  fill.setColorAt(1, hover ? kAccent : QColor(38, 70, 114));
  QPainterPath shape;
  shape.addRoundedRect(face, 5, 5);
  p.fillPath(shape, fill);
  p.setPen(QPen(hover ? kFrameDark : QColor(90, 130, 180), 1));
  p.drawPath(shape);
  p.setPen(hover ? kFrameDark : kText);
  p.setFont(label_font(12));
  p.drawText(face.toRect(), Qt::AlignCenter | Qt::TextWordWrap, QString::fromLatin1(hotspot_label(hotspot)));
}

void paint_title_button(QPainter& p, int w, int h, int hotspot, bool hover) {
  QLinearGradient back(0, 0, 0, h);
  back.setColorAt(0, kFrameLight);
  back.setColorAt(1, kFrameDark);
  p.fillRect(0, 0, w, h, back);
  const QRectF face(0.5, 0.5, w - 1, h - 1);
  // Unhovered, the face is transparent over the gradient; hovered, close turns red and minimise
  // light blue.
  p.setBrush(hover ? (hotspot == kClose ? QColor(200, 48, 40) : QColor(104, 150, 204)) : QColor(0, 0, 0, 0));
  p.setPen(QPen(kText, 1));
  p.drawRoundedRect(face, 3, 3);
  p.setPen(QPen(kText, 2, Qt::SolidLine, Qt::RoundCap));
  // Minimise draws one bar near the bottom, and any other hotspot drawn here gets a cross.
  if (hotspot == kMinimise) {
    p.drawLine(QPointF(5, h - 6), QPointF(w - 5, h - 6));
  } else {
    p.drawLine(QPointF(5, 5), QPointF(w - 5, h - 5));
    p.drawLine(QPointF(w - 5, 5), QPointF(5, h - 5));
  }
}

}  // namespace

const char* hotspot_label(int hotspot) {
  switch (hotspot) {
    case kTab0: return "General";
    case kTab1: return "RADIUS/DHCP";
    case kTab2: return "MAC Filter";
    case kTab3: return "Stations";
    case kTab4: return "Options";
    case kTab5: return "Firmware";
    case kConnect: return "Connect";
    case kDisconnect: return "Disconnect";
    case kSearch: return "Search";
    case kDefaultValue: return "Default Value";
    case kReset: return "Reset";
    case kChangePassword: return "Change Password";
    case kAbout: return "About";
    case kExit: return "Exit";
    case kMinimise: return "Minimise";
    case kClose: return "Close";
    case kAlarmIndicator: return "Alarm";
    // Any number not listed, including numbers past the last hotspot, gets an empty label.
    default: return "";
  }
}

QImage skin_art(SkinImage image, int which, int width, int height) {
  // At least 1 x 1, so an empty rectangle still gives a valid image; the painters still get the
  // width and height asked for.
  QImage out(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
  // Filled first, so any pixel a painter leaves alone has the rail colour rather than the image's
  // uninitialised contents.
  out.fill(kRail);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  switch (image) {
    case SkinImage::Background: paint_background(p, width, height); break;
    case SkinImage::Logo: paint_logo(p, width, height); break;
    case SkinImage::AlarmIdle: paint_alarm(p, width, height, QColor(130, 138, 150), -1); break;
    // For the animated alarm, which is the frame 0 to 4 and is passed as the lamp's level. The
    // idle picture uses -1 and ignores which.
    case SkinImage::AlarmQuiet: paint_alarm(p, width, height, QColor(40, 180, 70), which); break;
    case SkinImage::AlarmRaised: paint_alarm(p, width, height, QColor(220, 40, 36), which); break;
    case SkinImage::TabNormal: paint_tab(p, width, height, which, Look::Normal); break;
    case SkinImage::TabHover: paint_tab(p, width, height, which, Look::Hover); break;
    case SkinImage::TabSelected: paint_tab(p, width, height, which, Look::Selected); break;
    case SkinImage::ButtonNormal:
    case SkinImage::ButtonHover: {
      const bool hover = image == SkinImage::ButtonHover;
      // The title bar's two buttons share the button image kinds with the others, but are drawn
      // differently.
      if (which == kMinimise || which == kClose) {
        paint_title_button(p, width, height, which, hover);
      } else {
        paint_button(p, width, height, which, hover);
      }
      break;
    }
  }
  return out;
}

}  // namespace airmast::window
