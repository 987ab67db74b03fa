#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

class QObject;

// The event loop's general error report: an exception escaping a handler is shown in a modal box with
// the application's title and the error icon, and the program goes on.
namespace flim {

class IDialogs;

// An error raised by a control or a conversion (a text that is not a number, a refused axis switch).
class PlatformError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The text the report shows: the message, with a full stop added when its last character sorts
// after '.' in character code order (a letter or a digit does, '!' does not).
QString ReportText(const QString &message);

// Where reports go (the desktop's dialogs unless a test installs its fake); title is the application's.
void SetErrorReportDialogs(IDialogs *dialogs);
void ReportException(const std::exception &error);

// Runs a handler; an exception escaping it is reported and swallowed, never unwinding through Qt.
void RunHandler(const std::function<void()> &handler);

// Connects a Qt signal to a handler run through RunHandler. The handler takes the signal's arguments
// when it can, or none.
template <typename Sender, typename Signal, typename Handler>
void Connect(Sender *sender, Signal signal, QObject *context, Handler handler);

} // namespace flim

#include <QObject>

#include <type_traits>

template <typename Sender, typename Signal, typename Handler>
void flim::Connect(Sender *sender, Signal signal, QObject *context, Handler handler) {
  QObject::connect(sender, signal, context, [handler](auto &&...args) {
    if constexpr (std::is_invocable_v<Handler, decltype(args)...>)
      RunHandler([&] { handler(args...); });
    else
      RunHandler(handler);
  });
}
