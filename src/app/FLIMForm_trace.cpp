#include "app/FLIMForm.h"
#include "app/Trace_form.h"

// "ExportSumPix": sums the selected sample decays, resets the level and shows the trace window.
void TFLIMForm::BitBtn8Click() {
  SumSelectionTrace();
  if (!Ftrace)
    return;
  // A window already on screen shows the new trace at once instead of keeping the previous one.
  if (Ftrace->isVisible()) {
    Ftrace->FormShow();
    Ftrace->raise();
    Ftrace->activateWindow();
  } else {
    Ftrace->show();
  }
}
