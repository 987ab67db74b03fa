#pragma once

// Random choices that a seed fixes on every platform, for sessions that must replay from a printed seed
// (the standard distributions differ between libraries; the engine's numbers do not):
//
//   flim::test::SeededRandom random(flim::test::EnvNumber("FLIM_SESSION_SEED", 1));
//   if (random.OneIn(6)) ...;  const auto &file = random.Of(files);

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace flim::test {

class SeededRandom {
public:
  explicit SeededRandom(std::uint32_t seed) : engine_(seed) {}
  // 0 ... n - 1
  int Below(int n) { return static_cast<int>(engine_() % static_cast<std::uint32_t>(n)); }
  bool OneIn(int n) { return Below(n) == 0; }
  // [0, 1)
  double Unit() { return engine_() / 4294967296.0; }
  template <typename T> const T &Of(const std::vector<T> &items) {
    return items[static_cast<std::size_t>(Below(static_cast<int>(items.size())))];
  }

private:
  std::mt19937 engine_;
};

// A whole number from the environment, or fallback when the variable is not set.
inline std::uint32_t EnvNumber(const char *name, std::uint32_t fallback) {
  const char *text = std::getenv(name);
  return text && *text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

} // namespace flim::test
