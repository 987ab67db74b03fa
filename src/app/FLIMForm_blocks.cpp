#include "app/FLIMForm.h"

#include "app/LocalFiles.h"

#include "data/DataSetReport.h"
#include "data/SdtReader.h"
#include "platform/DrawGrid.h"
#include "platform/ErrorReport.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QMenu>

// The Block submenu: the data blocks of the viewed set's file, one line each, the one the set holds
// checked; choosing another loads it into that set as its Load would.
namespace {

QString BlockLine(const flim::SdtBlockInfo &block) {
  QString line = QString("Block %1: %2 x %3, %4 channels")
                     .arg(block.number)
                     .arg(block.width)
                     .arg(block.height)
                     .arg(block.channelCount);
  if (block.totalsKnown)
    line += QString(", %1 photons").arg(block.photonSum);
  if (!block.refusal.empty())
    line += QString(", cannot be loaded");
  return line;
}

} // namespace

void TFLIMForm::FillBlockMenu() {
  mBlock->clear();
  int shown = 1;
  const QString file = ViewedFile(&shown);
  if (file.isEmpty()) {
    mBlock->setEnabled(false);
    return;
  }
  auto listed = blockLists_.find(file);
  if (listed == blockLists_.end()) {
    // Sums of uncompressed blocks are read from the file once; those of ZIP blocks are learned as
    // they are loaded.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    listed = blockLists_.emplace(file, flim::ListSdtBlocks(flim::LocalPath(file).c_str(), nullptr)).first;
    QApplication::restoreOverrideCursor();
  }
  std::vector<flim::SdtBlockInfo> &blocks = listed->second;
  if (shown <= static_cast<int>(blocks.size()) && !blocks[static_cast<std::size_t>(shown - 1)].totalsKnown)
    flim::TakeTotals(blocks, ViewedSet());
  for (const flim::SdtBlockInfo &block : blocks) {
    QAction *item = mBlock->addAction(BlockLine(block));
    item->setCheckable(true);
    item->setChecked(block.number == shown);
    const int number = block.number;
    flim::Connect(item, &QAction::triggered, this, [this, number] { mBlockClick(number); });
  }
  mBlock->setEnabled(blocks.size() > 1);
}

void TFLIMForm::mBlockClick(int block) {
  const QString file = ViewedFile();
  switch (shownSet()) {
  case flim::ShownSet::Sample:
    PrepareSampleLoad();
    LoadSample(file, block, true);
    break;
  case flim::ShownSet::Reference:
    LoadReference(file, block);
    break;
  case flim::ShownSet::Background:
    LoadBackground(file, block);
    break;
  }
  DGImage->Invalidate();
}
