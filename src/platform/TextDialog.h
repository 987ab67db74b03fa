#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

// A window of read-only text in a fixed-pitch font with a button that copies all of it to the
// clipboard; it does not block the window that opened it.
namespace flim {

class TextDialog : public QDialog {
  Q_OBJECT
public:
  explicit TextDialog(QWidget *parent = nullptr);

  void Show(const QString &title, const QString &text);
  QString Text() const;
  QPushButton *CopyButton() const { return copy_; }

private:
  QPlainTextEdit *text_;
  QPushButton *copy_;
};

} // namespace flim
