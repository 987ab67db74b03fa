#pragma once

// What must hold between any two user actions on the two windows, whatever came before:
//
//   flim::test::WorkbenchChecks checks(form, trace, dialogs);
//   ... one user action ...
//   for (const std::string &broken : checks.AfterAction()) ADD_FAILURE() << broken;
//
// AfterAction runs the event loop until it is idle, then answers one line per rule that does not hold:
// the event loop goes idle within a bounded number of rounds (no redraw chain left running) and no
// error box follows another without end; selectedCount is the number of set bytes of selectionMask;
// every colour map has the pixel count of its set; every selected sample pixel is SelectionColour in
// the map, and the grid paints what its draw handler answers; the track bar's position lies within
// its range.

#include <QRect>

#include <cstddef>
#include <string>
#include <vector>

class TFLIMForm;
class TFtrace;

namespace flim::test {

class FakeDialogs;

class WorkbenchChecks {
public:
  // With sampleViewOnly, the painting is compared only while the grid shows the sample.
  WorkbenchChecks(TFLIMForm &form, TFtrace &trace, FakeDialogs &dialogs, bool sampleViewOnly = false);

  std::vector<std::string> AfterAction();

  // Rounds of the event loop an action may take to settle, redraw chains included.
  static constexpr int settleRounds = 200;
  // Error boxes one action may raise (a Load's own and the error of a redraw it starts).
  static constexpr std::size_t boxesPerAction = 3;

private:
  void Settle(std::vector<std::string> &broken);
  void CheckSelection(std::vector<std::string> &broken) const;
  void CheckColourMaps(std::vector<std::string> &broken);
  void CheckPainting(std::vector<std::string> &broken) const;
  void CheckTrackBar(std::vector<std::string> &broken) const;

  TFLIMForm &form_;
  TFtrace &trace_;
  FakeDialogs &dialogs_;
  bool sampleViewOnly_;
  std::size_t boxes_ = 0;
  // The pixels of the last background set that loaded.
  long long loadedBackgroundPixels_ = -1;
};

} // namespace flim::test
