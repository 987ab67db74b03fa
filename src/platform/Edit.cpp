/*
 * Relays QLineEdit's textChanged as changed, and skips setText when the text is equal.
 */
#include "platform/Edit.h"

namespace flim {

Edit::Edit(QWidget *parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, &Edit::changed);
}

void Edit::SetText(const QString &text) {
  if (text != this->text())
    setText(text);
}

} // namespace flim
