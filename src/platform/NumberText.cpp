/*
 * Converts both ways between doubles and text with a chosen decimal separator. Reading goes
 * through Normalise, which both validates the text and rewrites it with '.', so ParseCNumber can
 * hand it to strtod_l without checking where parsing stopped. Writing takes 15 rounded digits and
 * a power of ten from snprintf and leaves placing the separator to Layout. The overloads without a
 * separator ask DecimalSeparator at each call.
 */
#include "platform/NumberText.h"

#include "platform/ErrorReport.h"

#include <QLocale>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace flim {
namespace {

// ASCII digits only, which is what lets Normalise narrow them to char without loss.
bool IsDigit(QChar c) {
  return c >= QChar('0') && c <= QChar('9');
}

// Checks the grammar and rewrites the number with '.' for the C library; false on refusal.
bool Normalise(const QString &text, QChar separator, std::string &out) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && text[i] == QChar(' '))
    ++i;
  if (i < n && (text[i] == QChar('+') || text[i] == QChar('-')))
    out += static_cast<char>(text[i++].unicode());
  // Set by a digit or by the separator alone, so "." reads as 0 while "-" and "E5" are refused.
  bool mantissa = false;
  while (i < n && IsDigit(text[i])) {
    out += static_cast<char>(text[i++].unicode());
    mantissa = true;
  }
  if (i < n && text[i] == separator) {
    out += '.';
    mantissa = true;
    ++i;
    while (i < n && IsDigit(text[i]))
      out += static_cast<char>(text[i++].unicode());
  }
  if (!mantissa)
    return false;
  if (out.back() == '.' || out.back() == '+' || out.back() == '-')
    out += '0'; // "5." and "." are numbers here, while the C library wants a digit
  if (i < n && (text[i] == QChar('E') || text[i] == QChar('e'))) {
    out += 'e';
    ++i;
    if (i < n && (text[i] == QChar('+') || text[i] == QChar('-')))
      out += static_cast<char>(text[i++].unicode());
    if (i == n || !IsDigit(text[i]))
      return false;
    while (i < n && IsDigit(text[i]))
      out += static_cast<char>(text[i++].unicode());
  }
  while (i < n && text[i] == QChar(' '))
    ++i;
  // Text left over, as in "1 2", means refusal.
  return i == n;
}

// The C library's conversion in the "C" locale, whatever locale the application runs in.
double ParseCNumber(const std::string &number, bool &overflow) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  // The C library never clears errno itself, so an old ERANGE could look like an overflow.
  errno = 0;
  const double value = strtod_l(number.c_str(), nullptr, cLocale);
  // strtod may also set ERANGE on underflow; the infinity test keeps a tiny number such as 1E-400
  // acceptable.
  overflow = errno == ERANGE && std::isinf(value);
  return value;
}

// Positional or exponent form of the significant digits, which stand for 0.digits x 10^exponent.
QString Layout(const std::string &digits, int exponent, QChar separator) {
  QString out;
  const int count = static_cast<int>(digits.size());
  // With digits "125", exponent 2 gives 12.5, 5 gives 12500 and -1 gives 0.0125; 16 is past the
  // range and gives 1.25E15.
  if (exponent >= -3 && exponent <= 15) {
    if (exponent <= 0) {
      out = QString("0") + separator + QString(-exponent, QChar('0'));
      out += QString::fromLatin1(digits.data(), count);
    } else {
      out = QString::fromLatin1(digits.data(), std::min(count, exponent));
      if (count < exponent)
        out += QString(exponent - count, QChar('0'));
      else if (count > exponent)
        out += separator + QString::fromLatin1(digits.data() + exponent, count - exponent);
    }
    return out;
  }
  out = QChar(digits[0]);
  if (count > 1)
    out += separator + QString::fromLatin1(digits.data() + 1, count - 1);
  out += 'E';
  if (exponent - 1 < 0)
    out += '-';
  out += QString::number(std::abs(exponent - 1));
  return out;
}

} // namespace

bool TextToReal(const QString &text, QChar decimalSeparator, double &value) {
  std::string number;
  if (!Normalise(text, decimalSeparator, number))
    return false;
  bool overflow = false;
  const double parsed = ParseCNumber(number, overflow);
  if (overflow)
    return false;
  // Written only on success, so a refused text leaves the caller's value alone.
  value = parsed;
  return true;
}

double TextToReal(const QString &text) {
  double value = 0;
  if (!TextToReal(text, DecimalSeparator(), value))
    throw PlatformError(QString("'%1' is not a valid floating point value").arg(text).toStdString());
  return value;
}

QString RealToText(double value, QChar decimalSeparator) {
  if (std::isnan(value))
    return "NAN";
  if (std::isinf(value))
    return value < 0 ? "-INF" : "INF";
  // Negative zero compares equal too, so it loses its sign.
  if (value == 0)
    return "0";
  // 15 significant digits, correctly rounded: d.dddddddddddddde[+-]x
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
  std::string digits;
  digits += buffer[0];
  digits.append(buffer + 2, 14);
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  // The exponent follows the 'e' at index 16. Adding 1 turns d.ddd into Layout's 0.dddd form: 12.5
  // prints as 1.25...e+01, giving digits "125" and exponent 2.
  const int exponent = std::atoi(buffer + 17) + 1;
  const QString text = Layout(digits, exponent, decimalSeparator);
  return value < 0 ? "-" + text : text;
}

QString RealToText(double value) {
  return RealToText(value, DecimalSeparator());
}

QChar DecimalSeparator() {
  // The default locale is the system's unless the program or a test chose another.
  const QString point = QLocale().decimalPoint();
  return point.isEmpty() ? QChar('.') : point.front();
}

} // namespace flim
