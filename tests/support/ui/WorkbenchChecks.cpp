#include "support/ui/WorkbenchChecks.h"

#include "app/FLIMForm.h"
#include "app/Trace_form.h"
#include "platform/Chart.h"
#include "platform/DrawGrid.h"
#include "platform/TrackBar.h"
#include "support/ui/FakeDialogs.h"
#include "view/ColourMap.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>

#include <algorithm>
#include <sstream>

namespace flim::test {
namespace {

// Cells whose painting is compared with the draw handler's answer: enough to see a stale or shifted
// picture, few enough to keep an action cheap.
constexpr int paintedCells = 300;

std::string Hex(ColourValue colour) {
  std::ostringstream out;
  out << "0x" << std::hex << colour;
  return out.str();
}

ColourValue Painted(const QImage &image, QPoint at) {
  const QRgb pixel = image.pixel(at);
  return static_cast<ColourValue>(qRed(pixel)) | static_cast<ColourValue>(qGreen(pixel)) << 8 |
         static_cast<ColourValue>(qBlue(pixel)) << 16;
}

} // namespace

WorkbenchChecks::WorkbenchChecks(TFLIMForm &form, TFtrace &trace, FakeDialogs &dialogs, bool sampleViewOnly)
    : form_(form), trace_(trace), dialogs_(dialogs), sampleViewOnly_(sampleViewOnly),
      boxes_(dialogs.boxes.size()) {}

std::vector<std::string> WorkbenchChecks::AfterAction() {
  std::vector<std::string> broken;
  Settle(broken);
  CheckSelection(broken);
  CheckColourMaps(broken);
  CheckPainting(broken);
  CheckTrackBar(broken);
  return broken;
}

void WorkbenchChecks::Settle(std::vector<std::string> &broken) {
  const auto pending = [this] { return form_.Chart1->RedrawPending() || trace_.Chart1->RedrawPending(); };
  // Each round as one turn of the program's own event loop, which also deletes what Qt handed to
  // deleteLater (an axis or series taken off a chart); processEvents alone would keep it all.
  const auto round = [] {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  for (int i = 0; i < settleRounds && pending(); ++i)
    round();
  if (pending())
    broken.push_back("a redraw is still pending after " + std::to_string(settleRounds) + " rounds");
  // Once settled nothing may raise more boxes by itself: a box that leads to the next would.
  const std::size_t settled = dialogs_.boxes.size();
  for (int i = 0; i < 5; ++i)
    round();
  if (dialogs_.boxes.size() != settled)
    broken.push_back("error boxes go on coming while nothing happens: \"" +
                     dialogs_.boxes.back().text.toStdString() + "\"");
  if (dialogs_.boxes.size() > boxes_ + boxesPerAction)
    broken.push_back(std::to_string(dialogs_.boxes.size() - boxes_) +
                     " error boxes for one action, the last \"" + dialogs_.boxes.back().text.toStdString() +
                     "\"");
  boxes_ = dialogs_.boxes.size();
}

void WorkbenchChecks::CheckSelection(std::vector<std::string> &broken) const {
  const auto set = std::count_if(form_.selectionMask.begin(), form_.selectionMask.end(),
                                 [](std::uint8_t b) { return b != 0; });
  if (set != form_.selectedCount)
    broken.push_back("selectedCount " + std::to_string(form_.selectedCount) + " but " + std::to_string(set) +
                     " set bytes in selectionMask");
  if (form_.LNum->text() != QString::number(form_.selectedCount))
    broken.push_back("LNum shows " + form_.LNum->text().toStdString() + " for selectedCount " +
                     std::to_string(form_.selectedCount));
  for (std::size_t i = 0; i < form_.selectionMask.size(); ++i) {
    if (form_.selectionMask[i] == 0)
      continue;
    if (i >= form_.sampleColours.size() || form_.sampleColours[i] != SelectionColour) {
      broken.push_back("selected pixel " + std::to_string(i) + " is not SelectionColour in sampleColours");
      return;
    }
  }
}

void WorkbenchChecks::CheckColourMaps(std::vector<std::string> &broken) {
  const auto expect = [&](const char *name, std::size_t size, long long pixels) {
    if (static_cast<long long>(size) != pixels)
      broken.push_back(std::string(name) + " has " + std::to_string(size) + " entries for " +
                       std::to_string(pixels) + " pixels");
  };
  const long long samplePixels = form_.sampleSet->pixelCount();
  // Until the first rebuild the map holds the start grid's cells.
  const bool startMap =
      samplePixels == 0 && form_.sampleColours.size() == static_cast<std::size_t>(StartCells);
  if (!startMap)
    expect("sampleColours", form_.sampleColours.size(), samplePixels);
  if (samplePixels > 0 && static_cast<long long>(form_.selectionMask.size()) != samplePixels)
    broken.push_back("selectionMask has " + std::to_string(form_.selectionMask.size()) + " entries for " +
                     std::to_string(samplePixels) + " pixels");
  if (form_.referenceColours)
    expect("referenceColours", form_.referenceColours->size(), form_.referenceSet->pixelCount());
  // After a failed background Load the set is empty while the map is the earlier set's, until a display
  // mode rebuilds it for the empty set.
  const long long backgroundPixels = form_.backgroundSet->pixelCount();
  if (backgroundPixels > 0)
    loadedBackgroundPixels_ = backgroundPixels;
  if (form_.backgroundColours &&
      !(backgroundPixels == 0 &&
        static_cast<long long>(form_.backgroundColours->size()) == loadedBackgroundPixels_))
    expect("backgroundColours", form_.backgroundColours->size(), backgroundPixels);
}

// The grid shows what its draw handler answers now, for a spread of the cells in view.
void WorkbenchChecks::CheckPainting(std::vector<std::string> &broken) const {
  if (sampleViewOnly_ && !form_.mSample->isChecked())
    return;
  DrawGrid &grid = *form_.DGImage;
  const QImage image = grid.viewport()->grab().toImage();
  const QRect view = grid.viewport()->rect();
  const long long cells = static_cast<long long>(grid.ColCount()) * grid.RowCount();
  const long long step = std::max<long long>(1, cells / paintedCells);
  for (long long index = 0; index < cells; index += step) {
    const int column = static_cast<int>(index % grid.ColCount());
    const int row = static_cast<int>(index / grid.ColCount());
    const QRect cell = grid.CellRect(column, row);
    if (!view.contains(cell))
      continue;
    ColourValue expected = 0;
    form_.DGImageDrawCell(column, row, 1, &expected);
    const ColourValue painted = Painted(image, cell.center());
    if (painted != (expected & 0xFFFFFF)) {
      broken.push_back("cell (" + std::to_string(column) + ", " + std::to_string(row) + ") is painted " +
                       Hex(painted) + " where its draw handler answers " + Hex(expected));
      return;
    }
  }
}

void WorkbenchChecks::CheckTrackBar(std::vector<std::string> &broken) const {
  const TrackBar &bar = *trace_.TrackBar1;
  if (bar.Position() < bar.Minimum() || bar.Position() > bar.Maximum())
    broken.push_back("track bar at " + std::to_string(bar.Position()) + " outside " +
                     std::to_string(bar.Minimum()) + " ... " + std::to_string(bar.Maximum()));
}

} // namespace flim::test
