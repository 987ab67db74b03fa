// "Load" of a 1024 x 1024 x 256 sample in a main window shown on an X server, from the click until the
// grid's new picture is on the screen (painted, flushed and taken in by the server), against the core's
// load and intensity map of the same file. The offscreen platform hides the costs of a real screen
// (uploading the window's pixels, a native progress window), so this program runs on xcb only; without
// an X server it says so in its goal line.
#include "app/FLIMForm.h"
#include "platform/DrawGrid.h"
#include "support/BenchFiles.h"
#include "support/Goals.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr const char *GoalName = "load_to_first_paint_shown_vs_core";
constexpr double GoalLimit = 1.3;
constexpr int ImageSide = 1024;
constexpr int Channels = 256;

// Why no X server can be reached, or empty when one can. Only local displays (":N") are tried; a
// remote one is taken on trust.
std::string NoXServer() {
  const char *display = std::getenv("DISPLAY");
  if (!display || !*display)
    return "DISPLAY is not set (run under xvfb-run, from the xvfb package)";
  if (display[0] != ':')
    return {};
  const std::string number = std::string(display + 1).substr(0, std::strcspn(display + 1, "."));
  const std::string path = "/tmp/.X11-unix/X" + number;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path))
    return "DISPLAY " + std::string(display) + " names no local socket";
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const bool reached = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
  if (fd >= 0)
    ::close(fd);
  return reached ? std::string() : "no X server answers on " + path;
}

// "Load" of the file until the grid has painted the colours the load asked for, then a round trip to
// the server, which answers only after it has taken in the pixels flushed before. False when the grid
// did not come to show an image of the side given within 10 s.
bool LoadUntilShown(TFLIMForm &form, flim::bench::ScriptedDialogs &dialogs, const std::string &path,
                    int side) {
  flim::DrawGrid &grid = *form.DGImage;
  dialogs.fileName = QString::fromStdString(path);
  const int before = grid.CellPaints();
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  QElapsedTimer waited;
  waited.start();
  while (grid.CellPaints() == before || !grid.ColoursCurrent()) {
    if (waited.elapsed() > 10000)
      return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QGuiApplication::sync();
  return grid.ColCount() == side;
}

void BM_ShownLoadInTurns(benchmark::State &state) {
  const std::string &path = flim::bench::ScatteredCountsFile(ImageSide, ImageSide, Channels);
  // Each timed load follows one of a small sample, untimed: the grid changes size as on a first load.
  const std::string &small = flim::bench::ScatteredCountsFile(16, 16, Channels);
  flim::bench::ScriptedDialogs dialogs;
  TFLIMForm form(dialogs);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) {
    state.SkipWithError("the main window was never exposed");
    return;
  }
  flim::bench::RunInTurns(
      state, {{"load_to_first_paint_shown", [&] { return LoadUntilShown(form, dialogs, path, ImageSide); },
               [&] { return LoadUntilShown(form, dialogs, small, 16); }},
              flim::bench::CoreLoadAndIntensity("core_load_and_intensity_1024", path)});
}
BENCHMARK(BM_ShownLoadInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") {
    std::printf("goal %s: nan (target <= %g) [not measured] on the platform %s: this goal needs xcb\n",
                GoalName, GoalLimit, qgetenv("QT_QPA_PLATFORM").constData());
    return 0;
  }
  if (const std::string why = NoXServer(); !why.empty()) {
    std::printf("goal %s: nan (target <= %g) [not measured] no X server could be had: %s\n", GoalName,
                GoalLimit, why.c_str());
    return 0;
  }
  const flim::bench::Goal goal(GoalName, "load_to_first_paint_shown", "core_load_and_intensity_1024",
                               "<=", GoalLimit);
  return flim::bench::RunWindowBenchmarks(argc, argv);
}
