/*
 * Drives a shown TFLIMForm with synthesized mouse clicks while a scripted dialog object answers
 * for the user. A load first queues the path of a freshly written file and then clicks the button,
 * since the answer must be waiting when the click asks for it. Clicking a cell and reading its
 * colour both go through the same cell centre, so a test names a cell by column and row alone.
 */
#include "support/ui/FormHarness.h"

#include "platform/DrawGrid.h"
#include "platform/ErrorReport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace flim::test {

FormHarness::FormHarness() {
  // Registered before the form exists, so that errors reported while it is built or shown already
  // reach these dialogs.
  SetErrorReportDialogs(&dialogs);
  form = std::make_unique<TFLIMForm>(dialogs);
  form->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

FormHarness::~FormHarness() {
  // The form goes first, while its dialogs are still registered and alive; members would otherwise
  // be destroyed only after the pointer was cleared.
  form.reset();
  SetErrorReportDialogs(nullptr);
}

void FormHarness::LoadSample(const SdtFixture &fixture, const std::string &name) {
  dialogs.Accept(QString::fromStdString(WriteSdt(fixture, name)));
  QTest::mouseClick(form->Button1, Qt::LeftButton);
}

void FormHarness::LoadReference(const SdtFixture &fixture, bool reference, const std::string &name) {
  // A click toggles the box, so it is sent only when the box is off; a second load would otherwise
  // switch the group off.
  if (!form->CBConv->isChecked())
    QTest::mouseClick(form->CBConv, Qt::LeftButton);
  QRadioButton *choice = reference ? form->RBRef : form->RBScat;
  if (!choice->isChecked())
    QTest::mouseClick(choice, Qt::LeftButton);
  dialogs.Accept(QString::fromStdString(WriteSdt(fixture, name)));
  QTest::mouseClick(form->Button2, Qt::LeftButton);
}

void FormHarness::LoadBackground(const SdtFixture &fixture, const std::string &name) {
  if (!form->CBBackg->isChecked())
    QTest::mouseClick(form->CBBackg, Qt::LeftButton);
  dialogs.Accept(QString::fromStdString(WriteSdt(fixture, name)));
  QTest::mouseClick(form->Button3, Qt::LeftButton);
}

QPoint FormHarness::CellCentre(int column, int row) const {
  return form->DGImage->CellRect(column, row).center();
}

void FormHarness::ClickCell(int column, int row) {
  QTest::mouseClick(form->DGImage->viewport(), Qt::LeftButton, {}, CellCentre(column, row));
}

std::uint32_t FormHarness::CellColour(int column, int row) const {
  const QImage image = form->DGImage->viewport()->grab().toImage();
  const QRgb pixel = image.pixel(CellCentre(column, row));
  // Red goes into the lowest byte: red 0x12, green 0x34 and blue 0x56 give 0x563412.
  return static_cast<std::uint32_t>(qRed(pixel)) | static_cast<std::uint32_t>(qGreen(pixel)) << 8 |
         static_cast<std::uint32_t>(qBlue(pixel)) << 16;
}

void FormHarness::Choose(QAction *item) {
  item->trigger();
}

} // namespace flim::test
