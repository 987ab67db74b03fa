// A region drawn in the window and saved is the same selection for flim-batch: the data-set file of
// --select region: equals the window's "Save" of the drawn pixels, byte for byte.
#include "app/FLIMForm.h"
#include "batch/BatchRun.h"
#include "platform/DrawGrid.h"
#include "support/TempFolder.h"
#include "support/ui/FormHarness.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using flim::test::FormHarness;

// from and to are image coordinates; ViewportPointOf turns them into the viewport pixels that
// mouse events carry. The modifiers go with press and release, while the move between them is sent
// without any.
void Drag(TFLIMForm &form, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}) {
  QWidget *viewport = form.DGImage->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, modifiers, form.DGImage->ViewportPointOf(from).toPoint());
  QTest::mouseMove(viewport, form.DGImage->ViewportPointOf(to).toPoint());
  QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, form.DGImage->ViewportPointOf(to).toPoint());
}

TEST(RegionParity, TheWindowsRegionSelectsInFlimBatchWhatWasDrawn) {
  FormHarness h;
  flim::test::TempFolder folder;
  // Counts differ from pixel to pixel: pixel 0 starts with 0, 3, 6 and pixel 1 with 7, 10, 13. A
  // selection shifted by a cell would therefore save other bytes.
  const flim::test::SdtFixture sample = flim::test::ImageFixture(
      20, 20, 6, [](int p, int c) { return static_cast<std::uint16_t>((p * 7 + c * 3) % 50); });
  const std::string samplePath = flim::test::WriteSdt(sample, "cells.sdt");
  h.LoadSample(sample, "cells.sdt");
  h.Choose(h.form->mTool->findChild<QAction *>("mToolEllipse"));
  Drag(*h.form, {3, 2}, {15, 17});
  h.Choose(h.form->mTool->findChild<QAction *>("mToolRectangle"));
  Drag(*h.form, {8.5, 8.5}, {10.5, 11.5}, Qt::ControlModifier); // a hole
  h.Choose(h.form->mTool->findChild<QAction *>("mToolPick"));
  h.ClickCell(0, 0); // clicks count as much as shapes
  // Guards the comparison at the end, which two empty or nearly empty selections could also pass.
  ASSERT_GT(h.form->selectedCount, 50) << h.form->selectedCount << " of " << h.form->selectionMask.size();
  // The file name is given before the action that asks for it.
  h.dialogs.Accept(QString::fromStdString(folder.File("cell.geojson")));
  h.Choose(h.form->mSaveRegions);
  h.dialogs.Accept(QString::fromStdString(folder.File("window.qor")));
  h.form->BitBtn1Click();
  ASSERT_TRUE(h.dialogs.boxes.empty());

  // The batch run reads the same fixture and knows the drawing only through the saved region file.
  const flim::test::ProgramRun run =
      flim::test::RunBatch({"save", samplePath, "--select", "region:" + folder.File("cell.geojson"), "-o",
                            folder.File("batch.qor")});
  // A failed run stops here with its error output instead of a mismatch of files.
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(flim::test::ReadBytes(folder.File("batch.qor")),
            flim::test::ReadBytes(folder.File("window.qor")));
}

} // namespace
