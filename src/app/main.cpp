/*
 * Starts the window program: it sets up the application, the dialogs and the error reports, then
 * runs both windows until the event loop ends.
 */
#include "app/FLIMForm.h"
#include "app/Trace_form.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"

#include <QApplication>

#include <exception>
#include <stdexcept>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("FLIM");
  // The recent files and the dialogs' folders, in ~/.config/flim-workbench/FLIM.conf.
  QApplication::setOrganizationName("flim-workbench");
  flim::QtDialogs dialogs;
  flim::SetErrorReportDialogs(&dialogs);
  try {
    TFLIMForm form(dialogs);
    // Built after form and so destroyed before it, since trace holds a reference to form.
    TFtrace trace(form, dialogs);
    form.Ftrace = &trace;
    form.show();
    QApplication::exec();
  } catch (const std::exception &error) {
    flim::ReportException(error);
  } catch (...) {
    flim::ReportException(std::runtime_error("Unknown error"));
  }
  return 0;
}
