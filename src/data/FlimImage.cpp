#include "data/FlimImage.h"

#include <algorithm>

namespace {

// Park-Miller minimal standard generator with Schrage's factorisation, behind a Bays-Durham shuffle.
constexpr long IA = 16807;
constexpr long IM = 2147483647;
constexpr double AM = 1.0 / IM;
constexpr long IQ = 127773;
constexpr long IR = 2836;
constexpr int NTAB = 32;
constexpr long NDIV = 1 + (IM - 1) / NTAB;
constexpr double RNMX = 1.0 - 1.2e-7;

struct RandomState {
  long seed = 1; // positive: the first call turns it into 1
  long last = 0;
  long table[NTAB] = {};
};

RandomState &State() {
  static RandomState state;
  return state;
}

long Step(long seed) {
  const long k = seed / IQ;
  seed = IA * (seed - k * IQ) - IR * k;
  return seed < 0 ? seed + IM : seed;
}

} // namespace

double Random::Next() {
  RandomState &s = State();
  if (s.seed <= 0 || s.last == 0) {
    s.seed = 1;
    for (int j = NTAB + 7; j >= 0; --j) {
      s.seed = Step(s.seed);
      if (j < NTAB)
        s.table[j] = s.seed;
    }
    s.last = s.table[0];
  }
  s.seed = Step(s.seed);
  const int j = static_cast<int>(s.last / NDIV);
  s.last = s.table[j];
  s.table[j] = s.seed;
  return std::min(AM * static_cast<double>(s.last), RNMX);
}

int Random::One() {
  return 1;
}

void Random::Nothing() {}

const std::uint16_t *CFlimImage::GetCurve(int row, int col) const {
  return curves_.get() + (static_cast<std::ptrdiff_t>(row) * width_ + col) * channelCount_;
}
