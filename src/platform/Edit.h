#pragma once

#include <QLineEdit>

// A single-line edit whose change handler runs on every change of its text, typed or set, before
// the setter returns; setting the text it already has changes nothing (cursor and undo included).
namespace flim {

class Edit : public QLineEdit {
  Q_OBJECT
public:
  explicit Edit(QWidget *parent = nullptr);

  QString Text() const { return text(); }
  void SetText(const QString &text);

signals:
  void changed();
};

} // namespace flim
