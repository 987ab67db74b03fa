#include "app/FLIMForm.h"

#include "platform/DrawGrid.h"

// Zoom of the grid: steps about the middle of the view, back to the layout's cell size, or the largest
// size at which the whole image is in view.
void TFLIMForm::mZoomInClick() {
  DGImage->ZoomIn();
}

void TFLIMForm::mZoomOutClick() {
  DGImage->ZoomOut();
}

void TFLIMForm::mZoomNormalClick() {
  DGImage->SetCellSize(flim::DrawGrid::DefaultCellSize);
}

void TFLIMForm::mZoomFitClick() {
  DGImage->SetCellSize(DGImage->FitCellSize());
}
