// The trace window's hot path on the offscreen platform: a typed digit in the level field of a
// 4096-channel trace until the chart's redraw and its after-draw step have run, against one replace of
// 4096 points into a shown Qt line series measured in the same run.
#include "app/FLIMForm.h"
#include "fixtures/SdtWriter.h"
#include "platform/Chart.h"
#include "platform/Edit.h"
#include "support/BenchFiles.h"
#include "support/Goals.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowBench.h"
#include "app/Trace_form.h"

#include <QApplication>
#include <QCoreApplication>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A 2 x 2 sample of 4096 channels, all pixels selected, its sum shown in the trace window.
struct TraceBench {
  TraceBench() : form(dialogs), trace(form, dialogs) {
    form.Ftrace = &trace;
    flim::SdtContent content;
    content.channels = 4096;
    content.counts.resize(4 * 4096);
    for (std::size_t i = 0; i < content.counts.size(); ++i)
      content.counts[i] = static_cast<std::uint16_t>(1000 + (i * 2654435761u >> 22) % 4000);
    const std::string path = flim::bench::ScratchPath("trace4096.sdt");
    if (!flim::WriteSdtFile(content, path))
      std::abort();
    dialogs.fileName = QString::fromStdString(path);
    form.Button1Click();
    std::fill(form.selectionMask.begin(), form.selectionMask.end(), 1);
    form.BitBtn8Click();
    if (!QTest::qWaitForWindowExposed(&trace) || !flim::ProcessPendingRedraws(*trace.Chart1))
      std::abort();
  }
  // Runs the chart's own posted redraws until none is pending; painting is left out, as in the baseline.
  void Redraw() {
    for (int pass = 0; trace.Chart1->RedrawPending(); ++pass) {
      if (pass == 100)
        std::abort();
      QCoreApplication::sendPostedEvents(trace.Chart1);
    }
  }

  flim::bench::ScriptedDialogs dialogs;
  TFLIMForm form;
  TFtrace trace;
};

void BM_TraceTypedDigit(benchmark::State &state) {
  TraceBench bench;
  flim::Edit *field = bench.trace.Edit3;
  field->setFocus();
  field->SetText("10000");
  bench.Redraw();
  bool odd = false;
  for (auto _ : state) {
    // Retype the last digit: 10000 <-> 10001, each a level of a whole track-bar position.
    field->setSelection(static_cast<int>(field->Text().size()) - 1, 1);
    QTest::keyClick(field, odd ? '0' : '1');
    odd = !odd;
    bench.Redraw();
  }
  if (std::abs(bench.form.bgLevel - 10000) > 1)
    state.SkipWithError("the level did not follow the typed text");
}
BENCHMARK(BM_TraceTypedDigit)->Unit(benchmark::kMicrosecond);

void BM_TraceAfterDrawStep(benchmark::State &state) {
  TraceBench bench;
  for (auto _ : state)
    bench.trace.Chart1AfterDraw();
}
BENCHMARK(BM_TraceAfterDrawStep)->Unit(benchmark::kMicrosecond);

void BM_QtReplace4096(benchmark::State &state) {
  QList<QPointF> points;
  for (int i = 0; i < 4096; ++i)
    points.append(QPointF(i * 0.01, 1000 + (i * 37) % 4001));
  flim::bench::ReplaceIntoShownSeries(state, QSize(809, 537), points);
}
BENCHMARK(BM_QtReplace4096)->Unit(benchmark::kMicrosecond);

// (typed digit - after-draw step) / one replace: the change and its redraw may cost two replaces.
const flim::bench::Goal typedGoal(
    "trace_typed_digit_vs_qt_replace_4096",
    [] {
      const double change = flim::bench::SecondsOf("BM_TraceTypedDigit");
      const double step = flim::bench::SecondsOf("BM_TraceAfterDrawStep");
      const double replace = flim::bench::SecondsOf("BM_QtReplace4096");
      return change < 0 || step < 0 || replace <= 0 ? std::nan("") : (change - step) / replace;
    },
    "<=", 2.0);

} // namespace

int main(int argc, char **argv) {
  return flim::bench::RunWindowBenchmarks(argc, argv);
}
