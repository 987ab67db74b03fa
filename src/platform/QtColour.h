#pragma once

#include "view/Colour.h"

#include <QColor>
#include <QRgb>

// The one conversion between the program's colour values and Qt's colours.
namespace flim {

inline QRgb ToQRgb(ColourValue colour) {
  return qRgb(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

inline QColor ToQColor(ColourValue colour) {
  return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

inline ColourValue FromQColor(const QColor &colour) {
  return ColourFromRgb(colour.red(), colour.green(), colour.blue());
}

} // namespace flim
