/*
 * Builds one window around a text view and two buttons, which Show then refills and brings forward
 * at each call. Text() reads the view back, so the copy button takes whatever is on display at the
 * click.
 */
#include "platform/TextDialog.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace flim {

TextDialog::TextDialog(QWidget *parent) : QDialog(parent), text_(new QPlainTextEdit), copy_(nullptr) {
  setObjectName("TextDialog");
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  copy_ = buttons->addButton(tr("Copy"), QDialogButtonBox::ActionRole);
  copy_->setObjectName("CopyButton");
  connect(copy_, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(Text()); });
  // The Close button has the reject role, so its click arrives here as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(buttons);
  resize(720, 420);
}

void TextDialog::Show(const QString &title, const QString &text) {
  setWindowTitle(title);
  text_->setPlainText(text);
  // show() does nothing for a window already open, so the next two calls bring it to the front.
  show();
  raise();
  activateWindow();
}

QString TextDialog::Text() const {
  return text_->toPlainText();
}

} // namespace flim
