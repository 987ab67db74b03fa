/*
 * Defines a single handler whose body is empty, so calling it does nothing.
 */
#include "app/FLIMForm.h"

void TFLIMForm::BitBtn8Click() {}
