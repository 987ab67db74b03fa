#pragma once

// A main window on the offscreen platform with scripted dialogs, and the user's gestures on its grid:
//
//   flim::test::FormHarness h;
//   h.LoadSample(flim::test::ImageFixture(4, 4, 8, count));   // "Load" answered by the fake dialog
//   h.ClickCell(2, 1);
//   EXPECT_EQ(h.CellColour(2, 1), flim::SelectionColour);     // read from a grab of the grid

#include "app/FLIMForm.h"
#include "support/SdtBuilder.h"
#include "support/ui/FakeDialogs.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace flim::test {

class FormHarness {
public:
  FormHarness();
  ~FormHarness();

  // Runs the Load command through its button, the dialog answered with a file written from fixture.
  void LoadSample(const SdtFixture &fixture, const std::string &name = "sample.sdt");
  // The scatter/reference and background Loads: switch their group on first, as the user must.
  void LoadReference(const SdtFixture &fixture, bool reference = false, const std::string &name = "ref.sdt");
  void LoadBackground(const SdtFixture &fixture, const std::string &name = "bg.sdt");

  // Centre of a cell on the grid's viewport (the grid is not scrolled in these tests).
  QPoint CellCentre(int column, int row) const;
  void ClickCell(int column, int row);
  // The colour painted at a cell's centre, as 0x00BBGGRR.
  std::uint32_t CellColour(int column, int row) const;
  // Triggers a pop-up menu item as the user's choice does.
  void Choose(QAction *item);

  FakeDialogs dialogs;
  std::unique_ptr<TFLIMForm> form;
};

} // namespace flim::test
