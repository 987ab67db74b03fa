#include "batch/Commands.h"

#include "batch/PortionSum.h"

#include "data/DataSetReport.h"
#include "data/PixelCurves.h"
#include "export/Csv.h"
#include "export/DataSetFile.h"
#include "export/IntensityTiff.h"
#include "export/PixelExport.h"
#include "export/SaveChecks.h"
#include "export/VectorTarget.h"
#include "export/Writers.h"
#include "lifetime/PhasorFiles.h"
#include "trace/SumTrace.h"
#include "view/Selection.h"
#include "view/Shapes.h"
#include "workbench/Lifetimes.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

namespace flim::batch {
namespace {

VectorForm FormOf(const Job &job) {
  return job.matlab ? VectorForm::Matlab : VectorForm::List;
}

// Empty when written, else the line that says which file and why.
std::string Written(const std::string &path, const Status &written) {
  return written ? std::string() : "cannot write " + path + ": " + written.error();
}

// --lifetime as the window's conversion would take it, in the C locale: none when it is not a number.
std::optional<double> Lifetime(const std::optional<std::string> &text) {
  double value = 0;
  if (!text || !ParseReal(*text, value))
    return std::nullopt;
  return value;
}

std::string Save(const Job &job, const SharedSets &shared, const CFlimImage &sample, PixelCurves &curves,
                 const std::vector<std::uint8_t> &mask, std::int32_t selectedCount,
                 const std::string &output) {
  SaveOptions options;
  options.background = !job.background.empty();
  options.convolution = job.convolution != Convolution::None;
  options.scatter = job.convolution == Convolution::Scatter;
  options.reference = job.convolution == Convolution::Reference;
  options.referenceLifetime = Lifetime(job.lifetime);
  if (const Status checked = CheckSave(sample, shared.reference, shared.background, options); !checked)
    return checked.error();
  return Written(output, WriteDataSetFile(output, sample, curves, mask, selectedCount));
}

template <typename Value>
std::string WriteVector(const Job &job, const std::string &output, double channelWidth,
                        const std::vector<Value> &values) {
  if (job.csv)
    return Written(output, WriteSumsCsv(output, channelWidth, values));
  return Written(
      VectorExportTarget(output, FormOf(job)).path,
      WriteVectorExport(output, FormOf(job), values.data(), static_cast<std::int32_t>(values.size())));
}

std::string Pixels(const Job &job, const CFlimImage &sample, PixelCurves &curves,
                   const std::vector<std::uint8_t> &mask, const std::string &output) {
  return Written(output, job.csv ? WritePixelsCsv(output, sample, curves, mask)
                                 : WritePixelExport(output, sample, curves, mask));
}

// The scatter or reference set the phasors of the job are calibrated by, if any.
std::optional<CalibrationSet> CalibrationOf(const Job &job, const SharedSets &shared) {
  if (job.convolution == Convolution::None)
    return std::nullopt;
  CalibrationSet calibration;
  calibration.kind =
      job.convolution == Convolution::Scatter ? CalibrationKind::Scatter : CalibrationKind::Reference;
  calibration.set = &shared.reference;
  calibration.file = job.reference;
  calibration.lifetimeNs = Lifetime(job.lifetime).value_or(0);
  return calibration;
}

// The lifetime maps of the sample, its file named as the command line gave it.
std::string Phasor(const Job &job, const SharedSets &shared, const CFlimImage &sample,
                   const std::string &samplePath, const std::string &output) {
  const Result<LifetimeAnalysis> analysis =
      AnalyseLifetimes(sample, samplePath, job.phasor, CalibrationOf(job, shared));
  if (!analysis)
    return analysis.error();
  return Written(output, job.tiff ? WritePhasorTiff(output, analysis->facts, analysis->maps)
                                  : WritePhasorCsv(output, analysis->facts, analysis->maps));
}

// The trace window's "Save to file" after "ExportSumPix" and one "Subtract BG" per level; the selection's
// sum taken from what the read gathered where it can.
std::string Sum(const Job &job, WorkbenchState &state, PixelCurves &curves, PortionSum *gathered,
                const std::string &output) {
  std::string reason;
  if (gathered && gathered->Exact()) {
    if (!gathered->Finish(*state.sampleSet, curves, state.sumTrace, reason))
      return reason;
    state.bgLevel = 0; // as SumSelectionTrace leaves it
  } else if (!state.SumSelectionTrace(curves, reason)) {
    return reason;
  }
  for (const double level : job.levels) {
    state.bgLevel = level;
    state.SubtractLevelFromTrace();
  }
  return WriteVector(job, output, state.sampleSet->channelWidth(), ValuesToSave(state.sumTrace));
}

} // namespace

std::string LoadSharedSets(const Job &job, SharedSets &shared, std::string &failedPath) {
  const std::pair<const std::string *, CFlimImage *> sets[] = {
      {&job.set, &shared.set}, {&job.reference, &shared.reference}, {&job.background, &shared.background}};
  for (const auto &[path, set] : sets) {
    if (path->empty())
      continue;
    std::string problem = LoadBlockQuietly(*set, *path, job.block);
    if (!problem.empty()) {
      failedPath = *path;
      return problem;
    }
  }
  return {};
}

std::string OutputName(const Job &job, const std::string &sample) {
  static const std::string Placeholder = "{name}";
  const std::string name = std::filesystem::path(sample).stem().string();
  std::string output = job.output;
  for (std::size_t at = output.find(Placeholder); at != std::string::npos;
       at = output.find(Placeholder, at + name.size()))
    output.replace(at, Placeholder.size(), name);
  return output;
}

std::string WrittenPath(const Job &job, const std::string &outputName) {
  const bool vector =
      job.command == Command::Ref || job.command == Command::Bg || job.command == Command::Sum;
  if (!vector || job.csv)
    return outputName;
  return VectorExportTarget(outputName, FormOf(job)).path;
}

namespace {

// One sample's run: the sets of the job, the workbench of the sample, and its phasors once a step needs
// them.
struct SampleRun {
  const Job &job;
  const SharedSets &shared;
  WorkbenchState &state;
  std::optional<Result<LifetimeAnalysis>> phasors;

  const Result<LifetimeAnalysis> &Phasors() {
    if (!phasors)
      phasors = AnalyseLifetimes(*state.sampleSet, {}, job.phasor, CalibrationOf(job, shared), {true, false});
    return *phasors;
  }
};

// The pixels one step selects on its own, as a mask over the image; a pixel index beyond it fails.
Result<std::vector<std::uint8_t>> StepMask(const SelectStep &step, SampleRun &run) {
  const CFlimImage &sample = *run.state.sampleSet;
  const SharedSets &shared = run.shared;
  const std::size_t pixels = ImagePixels(sample);
  std::vector<std::uint8_t> mask(pixels, step.kind == SelectStep::Kind::All ? 1 : 0);
  switch (step.kind) {
  case SelectStep::Kind::All:
    break;
  case SelectStep::Kind::Portion: {
    std::int32_t count = 0;
    SelectAbove({mask, count}, sample, SelectThreshold(sample.maxIntensity(), step.portion));
    break;
  }
  case SelectStep::Kind::Pixels:
    for (const std::size_t index : step.pixels) {
      if (index >= pixels)
        return Fail("pixel " + std::to_string(index) + " is outside the image of " + std::to_string(pixels) +
                    " pixels");
      mask[index] = 1;
    }
    break;
  case SelectStep::Kind::Region:
    mask = CoverPolygons(shared.regions.at(step.file), sample.width(), sample.height()).mask;
    break;
  case SelectStep::Kind::Phasor:
    if (const Result<LifetimeAnalysis> &phasors = run.Phasors(); !phasors)
      return Fail(phasors.error());
    else
      mask = SelectInCircle(phasors->maps, step.g, step.s, step.radius);
    break;
  }
  return mask;
}

Status Select(const SelectStep &step, SampleRun &run) {
  WorkbenchState &state = run.state;
  switch (step.kind) {
  case SelectStep::Kind::Portion:
    state.SelectAbovePortion(step.portion);
    return {};
  case SelectStep::Kind::All:
    state.SelectAll();
    return {};
  case SelectStep::Kind::Pixels:
    return state.SelectPixels(step.pixels);
  case SelectStep::Kind::Region:
  case SelectStep::Kind::Phasor:
    break;
  }
  Result<std::vector<std::uint8_t>> mask = StepMask(step, run);
  if (!mask)
    return Fail(mask.error());
  state.ApplyMask(std::move(*mask), Combine::Add);
  return {};
}

} // namespace

std::string LoadRegionFiles(const Job &job, SharedSets &shared, std::string &failedPath) {
  for (const std::vector<SelectStep> *steps : {&job.selection, &job.within}) {
    for (const SelectStep &step : *steps) {
      if (step.kind != SelectStep::Kind::Region || shared.regions.contains(step.file))
        continue;
      Result<RegionFile> read = ReadRegions(step.file);
      if (!read) {
        failedPath = step.file;
        return read.error();
      }
      for (const std::string &note : read->notes)
        std::fprintf(stderr, "flim-batch: %s: %s\n", step.file.c_str(), note.c_str());
      shared.regions.emplace(step.file, std::move(read->polygons));
    }
  }
  return {};
}

std::string SelectPixels(const Job &job, const SharedSets &shared, WorkbenchState &state) {
  SampleRun run{job, shared, state, std::nullopt};
  for (const SelectStep &step : job.selection) {
    if (const Status selected = Select(step, run); !selected)
      return selected.error();
  }
  for (const SelectStep &step : job.within) {
    Result<std::vector<std::uint8_t>> mask = StepMask(step, run);
    if (!mask)
      return mask.error();
    state.KeepWithin(*mask);
  }
  return {};
}

namespace {

// Whether the sample's counts are read in steps rather than held: every command and selection but the
// phasors, which take all counts of all pixels (and bin across rows).
bool ReadInSteps(const Job &job) {
  const auto phasor = [](const SelectStep &step) { return step.kind == SelectStep::Kind::Phasor; };
  return job.command != Command::Phasor && std::none_of(job.selection.begin(), job.selection.end(), phasor) &&
         std::none_of(job.within.begin(), job.within.end(), phasor);
}

// Whether the summed decay is gathered during the read: a sum of one "Select" at a portion.
bool GathersPortionSum(const Job &job) {
  return job.command == Command::Sum && job.within.empty() && job.selection.size() == 1 &&
         job.selection.front().kind == SelectStep::Kind::Portion;
}

// The curves of the sample, remembering why they could not be read: a file cut short during the run is
// reported as such, not as an output that could not be written.
class NotedCurves final : public PixelCurves {
public:
  explicit NotedCurves(PixelCurves &curves) : curves_(curves) {}
  std::size_t Pixels() const override { return curves_.Pixels(); }
  bool Selected(const std::vector<std::uint8_t> &mask, std::size_t pixels, const Take &take,
                std::string &reason) override {
    const bool read = curves_.Selected(mask, pixels, take, reason);
    if (!read)
      failure = reason;
    return read;
  }
  bool Lasting() const override { return curves_.Lasting(); }

  std::string failure;

private:
  PixelCurves &curves_;
};

// The command on the loaded sample: its selection, then the core call of the window's handler.
std::string Export(const Job &job, const SharedSets &shared, const std::string &samplePath,
                   WorkbenchState &state, PixelCurves &curves, PortionSum *gathered,
                   const std::string &output) {
  if (job.command == Command::Phasor)
    return Phasor(job, shared, *state.sampleSet, samplePath, output);
  // the load leaves photon sums: a second pass only for the other mode
  if (job.mode != state.displayMode())
    state.SetDisplayMode(job.mode);
  if (std::string problem = SelectPixels(job, shared, state); !problem.empty())
    return problem;
  const CFlimImage &sample = *state.sampleSet;
  const std::vector<std::uint8_t> &mask = state.selectionMask;
  // a reference of one curve is written whole, whatever is selected
  const bool takenWhole = job.command == Command::Ref && shared.set.pixelCount() == 1;
  if (state.selectedCount == 0 && !job.selection.empty() && !takenWhole)
    std::fprintf(stderr, "flim-batch: %s: no pixel is selected; its file is written with none\n",
                 samplePath.c_str());
  switch (job.command) {
  case Command::Pixels:
    return Pixels(job, sample, curves, mask, output);
  case Command::Ref:
  case Command::Bg:
    return WriteVector(job, output, shared.set.channelWidth(),
                       ChannelSums(shared.set, mask, job.command == Command::Ref));
  case Command::Save:
    return Save(job, shared, sample, curves, mask, state.selectedCount, output);
  case Command::Sum:
    return Sum(job, state, curves, gathered, output);
  case Command::Intensity:
    return Written(output, WriteIntensityTiff(output, sample));
  case Command::Info:
  case Command::Phasor:
    break;
  }
  return "info is no export";
}

} // namespace

std::string RunSample(const Job &job, const SharedSets &shared, const std::string &samplePath,
                      const std::string &output, unsigned readers) {
  WorkbenchState state(WorkbenchState::Maps::None);
  // the curves of a block read in steps come from its file; a held block's (ZIP) from the set
  std::unique_ptr<PixelCurves> stepped;
  std::optional<PortionSum> gathered;
  StepSeen seen;
  if (GathersPortionSum(job)) {
    gathered.emplace(job.selection.front().portion, job.mode);
    seen = [&gathered](const SdtBlockInfo &block, std::size_t first, std::size_t n, CurveRef curves,
                       const std::int32_t *sums,
                       const std::int32_t *peaks) { gathered->Take(block, first, n, curves, sums, peaks); };
  }
  const LoadOutcome loaded =
      ReadInSteps(job)
          ? state.Apply(SetRole::Sample, samplePath,
                        ReadSdtInSteps(samplePath, job.block, stepped, kCurveStepBytes, seen, readers))
          : state.Load(SetRole::Sample, samplePath, job.block);
  if (loaded != LoadOutcome::Loaded)
    return state.sampleSet->loadError();
  HeldCurves held(*state.sampleSet);
  NotedCurves curves(stepped ? *stepped : static_cast<PixelCurves &>(held));
  // a held block (ZIP) was not seen step by step
  PortionSum *sums = stepped && gathered ? &*gathered : nullptr;
  std::string problem = Export(job, shared, samplePath, state, curves, sums, output);
  return curves.failure.empty() ? problem : curves.failure;
}

} // namespace flim::batch
