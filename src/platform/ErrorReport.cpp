#include "platform/ErrorReport.h"

#include "platform/Dialogs.h"

#include <QApplication>

namespace flim {
namespace {

IDialogs *reportDialogs = nullptr;

IDialogs &ReportDialogs() {
  static QtDialogs desktop;
  return reportDialogs ? *reportDialogs : desktop;
}

} // namespace

QString ReportText(const QString &message) {
  if (!message.isEmpty() && message.back() > QChar('.'))
    return message + '.';
  return message;
}

void SetErrorReportDialogs(IDialogs *dialogs) {
  reportDialogs = dialogs;
}

void ReportException(const std::exception &error) {
  ReportDialogs().ShowError(ReportText(QString::fromUtf8(error.what())), QApplication::applicationName());
}

void RunHandler(const std::function<void()> &handler) {
  try {
    handler();
  } catch (const std::exception &error) {
    ReportException(error);
  } catch (...) {
    // Nothing we throw is of another type, but a foreign one must not end the program either.
    ReportException(std::runtime_error("Unknown error"));
  }
}

} // namespace flim
