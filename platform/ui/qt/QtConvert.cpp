/*
 * Converts the layer's fonts, colours and icon images into Qt values. A font carries over its
 * name, pixel height and style bits; a colour either comes from the desktop palette or is unpacked
 * from its bytes. An icon image is copied pixel by pixel into QImages, and ToQIcon joins the main
 * picture and its smaller drawings into one QIcon.
 */
#include "QtConvert.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>

namespace qtui {

QFont ToQFont(const TFont& font) {
  QFont qfont(ToQString(font.Name()));
  qfont.setStyleHint(QFont::SansSerif);
  // A height of zero or less leaves Qt's default size in place.
  if (font.PixelHeight() > 0) qfont.setPixelSize(font.PixelHeight());
  qfont.setBold((font.Style() & fsBold) != 0);
  qfont.setItalic((font.Style() & fsItalic) != 0);
  qfont.setUnderline((font.Style() & fsUnderline) != 0);
  qfont.setStrikeOut((font.Style() & fsStrikeOut) != 0);
  return qfont;
}

QColor ToQColor(TColor color) {
  if (IsSystemColor(color)) {
    const QPalette palette = QApplication::palette();
    if (color == clBtnFace) return palette.color(QPalette::Button);
    if (color == clWindow) return palette.color(QPalette::Base);
    if (color == clWindowText) return palette.color(QPalette::WindowText);
    if (color == clBtnText) return palette.color(QPalette::ButtonText);
    // Any system colour not matched above gets the palette's window colour.
    return palette.color(QPalette::Window);
  }
  // The low byte is red, then green, then blue: 0x00FF8000 gives red 0x00, green 0x80 and blue
  // 0xFF.
  const auto rgb = static_cast<std::uint32_t>(color);
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>((rgb >> 16) & 0xFF));
}

QImage ToQImage(const TIconImage* image) {
  if (!image) return {};
  // Each value Pixel returns is stored as Qt's ARGB value for that pixel.
  QImage picture(image->width, image->height, QImage::Format_ARGB32);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) picture.setPixel(x, y, image->Pixel(x, y));
  return picture;
}

QList<QImage> ToQDrawings(const TIconImage* image) {
  QList<QImage> out;
  // The drawings form an array that ends with a null pointer; a null image or null array gives an
  // empty list.
  for (const TIconImage* const* d = image ? image->drawings : nullptr; d && *d; ++d) out.append(ToQImage(*d));
  return out;
}

QIcon ToQIcon(const TIconImage* image) {
  if (!image) return {};
  QIcon icon(QPixmap::fromImage(ToQImage(image)));
  // Each drawing is added as one more pixmap of the icon, so Qt can pick the size that fits.
  for (const QImage& drawing : ToQDrawings(image)) icon.addPixmap(QPixmap::fromImage(drawing));
  return icon;
}

}  // namespace qtui
