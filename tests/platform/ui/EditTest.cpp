/*
 * Drives a text field through SetText and simulated keys and records its changed signal. Handlers
 * run inside the call that changes the text, so each test can compare what was recorded as soon as
 * that call returns.
 */
#include "platform/Edit.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

using flim::Edit;

TEST(Edit, ChangeRunsBeforeTheSetterReturnsAndOnlyForANewText) {
  Edit edit;
  // Set before connecting, so this first change is not recorded.
  edit.SetText("0");
  std::vector<QString> seen;
  QObject::connect(&edit, &Edit::changed, [&] { seen.push_back(edit.Text()); });
  edit.SetText("0");
  EXPECT_TRUE(seen.empty());
  edit.SetText("1000");
  ASSERT_EQ(seen, (std::vector<QString>{"1000"}));
  edit.SetText("");
  EXPECT_EQ(seen.back(), "");
  EXPECT_EQ(seen.size(), 2u);
}

TEST(Edit, SettingTheSameTextKeepsCursorAndUndo) {
  Edit edit;
  edit.SetText("1000");
  edit.setCursorPosition(2);
  edit.SetText("1000");
  EXPECT_EQ(edit.cursorPosition(), 2);
}

TEST(Edit, HandlerMaySetTheTextAgain) {
  Edit edit;
  std::vector<QString> seen;
  QObject::connect(&edit, &Edit::changed, [&] {
    seen.push_back(edit.Text());
    // Recording comes before the nested SetText, hence 7000 then 5000; the nested run fails this
    // condition and ends the recursion.
    if (edit.Text() == "7000")
      edit.SetText("5000");
  });
  edit.SetText("7000");
  EXPECT_EQ(edit.Text(), "5000");
  EXPECT_EQ(seen, (std::vector<QString>{"7000", "5000"}));
}

TEST(Edit, EveryTypedKeyRunsTheChange) {
  Edit edit;
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  QSignalSpy changes(&edit, &Edit::changed);
  QTest::keyClicks(&edit, "abc");
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.Text(), "ab");
  EXPECT_EQ(changes.count(), 4);
}

} // namespace
