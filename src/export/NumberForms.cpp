#include "export/NumberForms.h"

#include <charconv>

namespace flim {

std::size_t PrintReal(char *out, double v) {
  // to_chars would keep the sign of a negative zero
  if (v == 0) {
    *out = '0';
    return 1;
  }
  return static_cast<std::size_t>(std::to_chars(out, out + NumberRoom, v, std::chars_format::general, 6).ptr -
                                  out);
}

} // namespace flim
