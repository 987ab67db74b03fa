/*
 * Walks the widgets of the main and trace windows and checks that the controls found carry a name
 * and a tip that is not blank. One more test checks the unit beside the lifetime field and its
 * tip.
 */
#include "app/FLIMForm.h"
#include "app/Trace_form.h"
#include "support/ui/FormHarness.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using flim::test::FormHarness;

// The controls placed by a layout: the children of its client area and of its group boxes.
std::vector<QWidget *> LayoutControls(QWidget *client) {
  // Goes one level into group boxes and no deeper, so the inner parts that Qt builds into compound
  // widgets are not taken for controls.
  std::vector<QWidget *> controls;
  for (QWidget *child : client->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
    controls.push_back(child);
    if (qobject_cast<QGroupBox *>(child))
      for (QWidget *inner : child->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        controls.push_back(inner);
  }
  return controls;
}

void ExpectEveryControlTipped(QWidget *client, std::size_t atLeast) {
  const std::vector<QWidget *> controls = LayoutControls(client);
  // Without a lower bound, a walk that found nothing would pass, since the loop below would check
  // nothing.
  EXPECT_GE(controls.size(), atLeast) << "the walk missed the layout";
  for (QWidget *control : controls) {
    // The name also labels a failure of the tip check, so an unnamed control would be hard to
    // find.
    EXPECT_FALSE(control->objectName().isEmpty()) << "a control without its layout name";
    EXPECT_FALSE(control->toolTip().trimmed().isEmpty()) << control->objectName().toStdString();
  }
}

TEST(ToolTips, EveryControlOfTheMainWindowHasOne) {
  FormHarness h;
  // The layout tables name 41 controls.
  ExpectEveryControlTipped(h.form->centralWidget(), 41);
}

TEST(ToolTips, EveryControlOfTheTraceWindowHasOne) {
  FormHarness h;
  TFtrace trace{*h.form, h.dialogs};
  ExpectEveryControlTipped(&trace, 7);
}

TEST(ToolTips, TheLifetimeFieldTellsItsUnitAndForm) {
  FormHarness h;
  EXPECT_EQ(h.form->LRefUnit->text(), "ns");
  EXPECT_TRUE(h.form->Edit2->toolTip().contains("ns"));
  EXPECT_TRUE(h.form->Edit2->toolTip().contains(QString("2%11").arg(QLocale().decimalPoint())));
}

} // namespace
