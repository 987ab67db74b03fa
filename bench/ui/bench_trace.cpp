// The trace window's hot path on the offscreen platform: a typed digit in the level field of a
// 4096-channel trace until the chart's redraw and its after-draw step have run, against one replace of
// 4096 points into a shown Qt line series, in turns.
#include "app/FLIMForm.h"
#include "app/Trace_form.h"
#include "fixtures/SdtWriter.h"
#include "platform/Chart.h"
#include "platform/Edit.h"
#include "support/BenchFiles.h"
#include "support/Goals.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowBench.h"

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

// Retyping the last digit of the level, 10000 <-> 10001, each a level of a whole track-bar position.
flim::bench::Side TypedDigit(TraceBench &bench) {
  flim::Edit *field = bench.trace.Edit3;
  field->setFocus();
  field->SetText("10000");
  bench.Redraw();
  return {"trace_typed_digit", [&bench, field, odd = false]() mutable {
            field->setSelection(static_cast<int>(field->Text().size()) - 1, 1);
            QTest::keyClick(field, odd ? '0' : '1');
            odd = !odd;
            bench.Redraw();
            return std::abs(bench.form.bgLevel - 10000) <= 1; // the level follows the typed text
          }};
}

void BM_TraceInTurns(benchmark::State &state) {
  TraceBench typing;
  TraceBench drawing;
  QList<QPointF> points;
  for (int i = 0; i < 4096; ++i)
    points.append(QPointF(i * 0.01, 1000 + (i * 37) % 4001));
  flim::bench::ShownLineSeries baseline(QSize(809, 537));
  flim::bench::RunInTurns(state, {TypedDigit(typing),
                                  {"trace_after_draw_step",
                                   [&drawing] {
                                     drawing.trace.Chart1AfterDraw();
                                     return true;
                                   }},
                                  baseline.Replace("qt_replace_4096", points)});
}
BENCHMARK(BM_TraceInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// (typed digit - after-draw step) / one replace: the change and its redraw may cost two replaces.
const flim::bench::Goal typedGoal(
    "trace_typed_digit_vs_qt_replace_4096",
    [] {
      const double change = flim::bench::SecondsOf("trace_typed_digit");
      const double step = flim::bench::SecondsOf("trace_after_draw_step");
      const double replace = flim::bench::SecondsOf("qt_replace_4096");
      return change < 0 || step < 0 || replace <= 0 ? std::nan("") : (change - step) / replace;
    },
    "<=", 2.0);

} // namespace

int main(int argc, char **argv) {
  return flim::bench::RunWindowBenchmarks(argc, argv);
}
