// What the dialog tests do as a user would: show a dialog the test drives (modeless, yet modal
// for the application as DoModal shows it, and really active so that its keys work), type over
// an edit's text, click a list's row.
#pragma once

#include "platform/qt/ListCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

// A dialog counts as active while its parent is, which is not enough for its keys: waits for
// the dialog itself.
inline void ShowActive(QDialog& dlg)
{
    dlg.setWindowModality(Qt::ApplicationModal);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&dlg] { return QApplication::activeWindow() == &dlg; }));
}

// Focuses the edit, deletes its text and types strText.
inline void Type(QLineEdit* pEdit, const QString& strText)
{
    pEdit->setFocus();
    pEdit->selectAll();
    QTest::keyClick(pEdit, Qt::Key_Delete);
    QTest::keyClicks(pEdit, strText);
}

inline void ClickAt(CListCtrl& list, const QRect& rc)
{
    ASSERT_FALSE(rc.isEmpty());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, rc.center());
}

// A click on the row's label.
inline void ClickRow(CListCtrl& list, int iItem)
{
    QRect rc;
    ASSERT_TRUE(list.GetItemRect(iItem, &rc, LVIR_LABEL));
    ClickAt(list, rc);
}
