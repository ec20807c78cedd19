// Conversions between the layer's values and Qt's.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QString>

#include <string>

#include "IconImage.h"
#include "UiTypes.h"

namespace qtui {

inline QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQString(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The font Qt picks for the layout's font: the family by name (the desktop substitutes what it
// lacks with a sans face), the character height as the pixel size.
QFont ToQFont(const TFont& font);
// System colours come from the desktop's palette.
QColor ToQColor(TColor color);
// The picture with its drawings for smaller sizes, each at its own size.
QIcon ToQIcon(const TIconImage* image);
QImage ToQImage(const TIconImage* image);
// The drawings for smaller sizes (TIconImage::drawings), each at its own size.
QList<QImage> ToQDrawings(const TIconImage* image);

}  // namespace qtui
