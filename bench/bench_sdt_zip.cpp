// A ZIP-compressed file of two 512 x 512 x 256 blocks: loading one block against zlib alone inflating
// the same archive, and listing the blocks against loading one, each pair measured in turns.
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

using flim::bench::Side;

struct ZipFile {
  std::string path;
  std::size_t blockBytes = 0;
  std::vector<unsigned char> deflated; // the first archive's compressed stream
};

// Realistic counts (cells, two lifetimes, Poisson noise), so that they compress as measured data does.
const ZipFile &TheFile() {
  static const ZipFile file = [] {
    ZipFile z;
    flim::SyntheticOptions options;
    options.width = options.height = 512;
    options.channels = 256;
    flim::SdtContent content;
    content.channels = options.channels;
    content.counts = flim::SyntheticCounts(options);
    content.zip = true;
    content.blocks = 2;
    z.blockBytes = content.counts.size() * 2;
    z.path = flim::bench::ScratchPath("zip512x2.sdt");
    flim::SdtPlacement where;
    const std::vector<std::uint8_t> bytes = flim::SdtFileBytes(content, &where);
    if (!flim::WriteBytes(bytes, z.path))
      std::abort();
    const auto local = static_cast<std::size_t>(where.dataOffset);
    const std::size_t payload = local + 30 + (bytes[local + 26] | bytes[local + 27] << 8);
    const std::size_t packed = bytes[local + 18] | bytes[local + 19] << 8 | bytes[local + 20] << 16 |
                               static_cast<std::size_t>(bytes[local + 21]) << 24;
    z.deflated.assign(bytes.begin() + static_cast<std::ptrdiff_t>(payload),
                      bytes.begin() + static_cast<std::ptrdiff_t>(payload + packed));
    return z;
  }();
  return file;
}

// Baseline: zlib alone inflating the archive's stream, already in memory, into a mapped buffer.
Side InflateOnly(const ZipFile &z) {
  auto out = std::make_shared<std::vector<unsigned char>>(z.blockBytes);
  return {"zlib_inflate", [&z, out] {
            z_stream s{};
            inflateInit2(&s, -MAX_WBITS);
            s.next_in = const_cast<unsigned char *>(z.deflated.data());
            s.avail_in = static_cast<uInt>(z.deflated.size());
            s.next_out = out->data();
            s.avail_out = static_cast<uInt>(out->size());
            const bool inflated = inflate(&s, Z_FINISH) == Z_STREAM_END;
            inflateEnd(&s);
            benchmark::ClobberMemory();
            return inflated;
          }};
}

Side LoadBlock(const ZipFile &z) {
  return {"load_zip_block", [&z] {
            CFlimImage set;
            const bool loaded = set.LoadSdt(z.path.c_str());
            benchmark::DoNotOptimize(set.curves());
            return loaded;
          }};
}

Side ListBlocks(const ZipFile &z) {
  return {"list_zip_blocks", [&z] {
            std::string reason;
            const std::vector<flim::SdtBlockInfo> blocks = flim::ListSdtBlocks(z.path.c_str(), &reason);
            benchmark::DoNotOptimize(blocks.data());
            return blocks.size() == 2 && blocks[1].refusal.empty();
          }};
}

void BM_ZipInTurns(benchmark::State &state) {
  const ZipFile &z = TheFile();
  state.counters["ratio"] = static_cast<double>(z.blockBytes) / static_cast<double>(z.deflated.size());
  flim::bench::RunInTurns(state, {LoadBlock(z), InflateOnly(z), ListBlocks(z)});
}
BENCHMARK(BM_ZipInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Peak resident memory of sdt-info on the file beyond one uncompressed block and its compressed bytes,
// MiB: the blocks are loaded one at a time.
double SdtInfoPeakBeyondData() {
  const ZipFile &z = TheFile();
  const double peak = flim::bench::ChildPeakBytes(std::string(FLIM_TOOLS_DIR) + "/sdt-info", z.path);
  return (peak - static_cast<double>(z.blockBytes) - static_cast<double>(z.deflated.size())) /
         (1024.0 * 1024.0);
}

const flim::bench::Goal kZip("load_sdt_zip_vs_inflate", "load_zip_block", "zlib_inflate", "<=", 0.8);
const flim::bench::Goal kList("list_zip_blocks_vs_load_block", "list_zip_blocks", "load_zip_block",
                              "<=", 0.05);
const flim::bench::Goal kZipMemory("sdt_info_zip_peak_beyond_data_mib", SdtInfoPeakBeyondData, "<=", 16);

} // namespace
