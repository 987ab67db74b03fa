#include "app/FLIMForm.h"

// Export commands of the main window. Filled in as the export formats land.
void TFLIMForm::BitBtn1Click() {}

void TFLIMForm::BitBtn3Click() {}

void TFLIMForm::BitBtn4Click() {}

void TFLIMForm::BitBtn5Click() {}
