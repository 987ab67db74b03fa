#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reals in the lifetime outputs: the shortest text that reads back to the same double, so that a map
// read back from a file holds the very values computed.
namespace flim {

// The text in a buffer of its own, for the rows of a map without a string per number.
class ShortestReal {
public:
  explicit ShortestReal(double value);
  std::string_view text() const { return {text_, size_}; }

private:
  char text_[32];
  std::size_t size_ = 0;
};

inline std::string RealText(double value) {
  return std::string(ShortestReal(value).text());
}

} // namespace flim
