#include "app/FLIMForm.h"
#include "app/Trace_form.h"
#include "trace/SumTrace.h"

// "ExportSumPix": sums the selected sample decays, resets the level and shows the trace window.
void TFLIMForm::BitBtn8Click() {
  flim::SumSelection(*sampleSet, selectionMask, sumTrace);
  bgLevel = 0;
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
