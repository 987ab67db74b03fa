/*
 * Formats a double in place: at most 24 characters, within the buffer's 32.
 */
#include "lifetime/RealText.h"

#include <charconv>

namespace flim {

ShortestReal::ShortestReal(double value) {
  size_ = static_cast<std::size_t>(std::to_chars(text_, text_ + sizeof text_, value).ptr - text_);
}

} // namespace flim
