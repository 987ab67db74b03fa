#pragma once

#include <QString>

// Conversions between reals and the text the user reads and types, with the user's decimal separator.
namespace flim {

// Accepts: optional spaces, an optional sign, digits with at most one decimal separator (at least a
// digit or the separator), an optional exponent ("E" or "e", optional sign, digits), optional spaces.
// Anything else, the empty text and values too large for a double throw PlatformError with the text
// "'<text>' is not a valid floating point value".
double TextToReal(const QString &text);
// Same grammar with an explicit separator (the locale-free core of TextToReal); false on refusal.
bool TextToReal(const QString &text, QChar decimalSeparator, double &value);

// General form with at most 15 significant digits ("0", "1000", "12.5", "1E-5", "1E15").
QString RealToText(double value);
QString RealToText(double value, QChar decimalSeparator);

// The user's decimal separator (from the system locale).
QChar DecimalSeparator();

} // namespace flim
