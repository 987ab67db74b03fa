#include "app/FLIMForm.h"

#include "platform/DrawGrid.h"

#include <QLabel>
#include <QStatusBar>

// Zoom of the grid: steps about the middle of the view, back to the layout's cell size, or the largest
// zoom at which the whole image is in view; a new sample's size; the zoom in the status line.
namespace {

QString ZoomText(flim::Zoom zoom) {
  return zoom.cells > 1 ? QString("Zoom 1:%1").arg(zoom.cells) : QString("%1 px a cell").arg(zoom.pixels);
}

} // namespace

void TFLIMForm::mZoomInClick() {
  FollowZoom();
  DGImage->ZoomIn();
}

void TFLIMForm::mZoomOutClick() {
  FollowZoom();
  DGImage->ZoomOut();
}

void TFLIMForm::mZoomNormalClick() {
  FollowZoom();
  DGImage->SetCellSize(flim::DrawGrid::DefaultCellSize);
}

void TFLIMForm::mZoomFitClick() {
  FollowZoom();
  DGImage->SetZoom(DGImage->FitZoom());
}

void TFLIMForm::FitNewSize() {
  FollowZoom();
  const int columns = sampleSet->width();
  const int rows = sampleSet->height();
  const flim::Zoom fit = DGImage->FitZoom(columns, rows);
  // One curve is one cell, easily taken for an empty grid: it always opens as large as Fit makes it.
  if (columns == 1 && rows == 1) {
    DGImage->SetZoom(fit);
    return;
  }
  if (columns == DGImage->ColCount() && rows == DGImage->RowCount())
    return;
  if (DGImage->CurrentZoom() > fit)
    DGImage->SetZoom(fit);
}

// The grid zooms by itself (Ctrl + wheel) only once a sample has enabled it, and every other zoom
// passes through the handlers above: both make the label before the zoom first changes.
void TFLIMForm::FollowZoom() {
  if (StatusZoom)
    return;
  StatusZoom = new QLabel(this);
  StatusZoom->setObjectName("StatusZoom");
  statusBar()->addPermanentWidget(StatusZoom);
  const auto show = [this] { StatusZoom->setText(ZoomText(DGImage->CurrentZoom())); };
  // after the zoom's own repaint: a new text relays the status line, which a zoom step need not wait for
  connect(DGImage, &flim::DrawGrid::zoomChanged, this, show, Qt::QueuedConnection);
  show();
}
