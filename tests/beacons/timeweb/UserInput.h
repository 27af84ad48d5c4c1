#pragma once
// Input the way a user gives it: focus by Tab or by a click, keys to whatever
// widget has the focus.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace timeweb {

// Shows and activates `window`, then gives `target` the focus by pressing Tab in it
// (from the first control on), or by clicking it (an editable combo box in its text).
inline void focusLikeAUser(QWidget* window, QWidget* target, bool byTab) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    if (byTab) {
        for (int i = 0; i < 20 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                            Qt::Key_Tab);
    } else {
        auto* combo = qobject_cast<QComboBox*>(target);
        QTest::mouseClick(combo && combo->lineEdit() ? combo->lineEdit() : target, Qt::LeftButton);
    }
    ASSERT_EQ(QApplication::focusWidget(), target);
}

// Replaces the text of the focused editable widget by `text`, key by key.
inline void retypeInFocus(const QString& text) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(focus, Qt::Key_Delete);
    QTest::keyClicks(focus, text);
}

} // namespace timeweb
