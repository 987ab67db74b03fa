// Loading a ZIP-compressed 512 x 512 x 256 file against zlib alone inflating the same archive.
#include "data/FlimImage.h"
#include "data/SdtReader.h"
#include "fixtures/SdtWriter.h"
#include "fixtures/SyntheticSample.h"
#include "support/BenchFiles.h"
#include "support/Goals.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct ZipFile {
  std::string path;
  std::size_t blockBytes = 0;
  std::vector<unsigned char> deflated; // the archive's compressed stream
};

// Realistic counts (cells, two lifetimes, Poisson noise), so that they compress as measured data does.
ZipFile &TheFile() {
  static ZipFile z;
  if (!z.path.empty())
    return z;
  flim::SyntheticOptions options;
  options.width = options.height = 512;
  options.channels = 256;
  flim::SdtContent content;
  content.channels = options.channels;
  content.counts = flim::SyntheticCounts(options);
  content.zip = true;
  z.blockBytes = content.counts.size() * 2;
  z.path = flim::bench::ScratchPath("zip512.sdt");
  flim::SdtPlacement where;
  const std::vector<std::uint8_t> bytes = flim::SdtFileBytes(content, &where);
  if (!flim::WriteBytes(bytes, z.path))
    std::abort();
  const std::size_t local = static_cast<std::size_t>(where.dataOffset);
  const std::size_t payload = local + 30 + (bytes[local + 26] | bytes[local + 27] << 8);
  const std::size_t packed = bytes[local + 18] | bytes[local + 19] << 8 | bytes[local + 20] << 16 |
                             static_cast<std::size_t>(bytes[local + 21]) << 24;
  z.deflated.assign(bytes.begin() + static_cast<std::ptrdiff_t>(payload),
                    bytes.begin() + static_cast<std::ptrdiff_t>(payload + packed));
  return z;
}

// Baseline: zlib alone inflating the archive's stream, already in memory, into a mapped buffer.
void BM_InflateOnly(benchmark::State &state) {
  ZipFile &z = TheFile();
  std::vector<unsigned char> out(z.blockBytes);
  for (auto _ : state) {
    z_stream s{};
    inflateInit2(&s, -MAX_WBITS);
    s.next_in = z.deflated.data();
    s.avail_in = static_cast<uInt>(z.deflated.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    if (inflate(&s, Z_FINISH) != Z_STREAM_END)
      state.SkipWithError("inflate failed");
    inflateEnd(&s);
    benchmark::ClobberMemory();
  }
  state.counters["ratio"] = static_cast<double>(z.blockBytes) / static_cast<double>(z.deflated.size());
}
BENCHMARK(BM_InflateOnly)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadSdtZip(benchmark::State &state) {
  ZipFile &z = TheFile();
  {
    CFlimImage warm; // the first load after writing the file also waits for its write-back
    warm.LoadSdt(z.path.c_str());
  }
  for (auto _ : state) {
    CFlimImage set;
    if (!set.LoadSdt(z.path.c_str()))
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(set.curves());
  }
}
BENCHMARK(BM_LoadSdtZip)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak resident memory of sdt-info on the file beyond the uncompressed block and the compressed bytes, MiB.
double SdtInfoPeakBeyondData() {
  ZipFile &z = TheFile();
  const double peak = flim::bench::ChildPeakBytes(std::string(FLIM_TOOLS_DIR) + "/sdt-info", z.path);
  return (peak - static_cast<double>(z.blockBytes) - static_cast<double>(z.deflated.size())) /
         (1024.0 * 1024.0);
}

const flim::bench::Goal kZip("load_sdt_zip_vs_inflate", "BM_LoadSdtZip/repeats:3/real_time",
                             "BM_InflateOnly/repeats:3/real_time", "<=", 1.2);
const flim::bench::Goal kZipMemory("sdt_info_zip_peak_beyond_data_mib", SdtInfoPeakBeyondData, "<=", 16);

} // namespace
