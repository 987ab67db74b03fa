/*
 * Sets up the trace window's names and keeps references to the main form and dialogs, which must
 * outlive it.
 */
#include "trace/Trace_form.h"

#include "platform/Dialogs.h"

TFtrace::TFtrace(TFLIMForm &main, flim::IDialogs &dialogs, QWidget *parent)
    : QWidget(parent), main_(main), dialogs_(dialogs) {
  setObjectName("Ftrace");
  setWindowTitle("Ftrace");
}

// Defined here because destroying the unique_ptr needs the complete FileDialog type.
TFtrace::~TFtrace() = default;

void TFtrace::FormShow() {}
void TFtrace::Edit3Change() {}
void TFtrace::TrackBar1Change() {}
void TFtrace::Chart1AfterDraw() {}
void TFtrace::Chart1DblClick() {}
void TFtrace::Button1Click() {}
void TFtrace::Button2Click() {}
