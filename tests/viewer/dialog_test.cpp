// The dialog base run modally and driven through its real widgets: a dialog ended by its own
// initialisation answers at once without being shown; a running one answers its buttons; the
// dialog's key filter sees keys before the focused control and before the shortcuts; the focus
// moves on from a focused control that is disabled.
#include "platform/qt/LXDialog.h"
#include "platform/qt/MessageBoxCodes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace {

// The result a modal run gives when nothing ended it: only a broken run waits that long.
constexpr int kStuck = -99;

// A dialog whose initialisation runs a given step; it counts its shows.
class CInitDialog : public CLXDialog {
public:
    explicit CInitDialog(std::function<void(CInitDialog&)> init)
        : m_init(std::move(init))
    {
        auto* pLayout = new QVBoxLayout(this);
        pLayout->addWidget(m_pButtons);
        connect(m_pButtons, &QDialogButtonBox::accepted, this, &CInitDialog::accept);
        connect(m_pButtons, &QDialogButtonBox::rejected, this, &CInitDialog::reject);
    }

    int m_nShows = 0;
    QDialogButtonBox* m_pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    using CLXDialog::EndDialog;

protected:
    void OnInitDialog() override
    {
        CLXDialog::OnInitDialog();
        m_init(*this);
    }
    void showEvent(QShowEvent* pEvent) override
    {
        ++m_nShows;
        CLXDialog::showEvent(pEvent);
    }

private:
    std::function<void(CInitDialog&)> m_init;
};

// Runs the dialog modally; a run that does not end by itself ends with kStuck after a while
// (a broken run would otherwise wait for input for ever).
int RunModal(CLXDialog& dialog)
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dialog, [&dialog] { dialog.done(kStuck); });
    guard.start(30000);
    return dialog.DoModal();
}

TEST(DialogTest, AnInitialisationThatEndsTheDialogAnswersWithoutShowingIt)
{
    struct CASE {
        const char* pszName;
        std::function<void(CInitDialog&)> init;
        int nExpected;
    };
    const CASE cases[] = {
        {"EndDialog(IDCANCEL)", [](CInitDialog& d) { d.EndDialog(IDCANCEL); }, IDCANCEL},
        {"EndDialog(IDOK)", [](CInitDialog& d) { d.EndDialog(IDOK); }, IDOK},
        {"EndDialog(5002)", [](CInitDialog& d) { d.EndDialog(5002); }, 5002},
        {"Cancel pressed", [](CInitDialog& d) { d.m_pButtons->button(QDialogButtonBox::Cancel)->click(); }, IDCANCEL},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        CInitDialog dialog(c.init);
        EXPECT_EQ(RunModal(dialog), c.nExpected);
        EXPECT_EQ(dialog.m_nShows, 0);
        EXPECT_FALSE(dialog.isVisible());
    }
    // The same through a modeless show: the dialog stays hidden.
    CInitDialog dialog([](CInitDialog& d) { d.EndDialog(IDCANCEL); });
    dialog.show();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.m_nShows, 0);
    EXPECT_EQ(dialog.result(), IDCANCEL);
}

TEST(DialogTest, ARunningDialogAnswersItsButtonsAndItsCloseButton)
{
    struct CASE {
        const char* pszName;
        std::function<void(CInitDialog&)> act;
        int nExpected;
    };
    const CASE cases[] = {
        {"OK", [](CInitDialog& d) { QTest::mouseClick(d.m_pButtons->button(QDialogButtonBox::Ok), Qt::LeftButton); }, IDOK},
        {"Cancel", [](CInitDialog& d) { QTest::mouseClick(d.m_pButtons->button(QDialogButtonBox::Cancel), Qt::LeftButton); }, IDCANCEL},
        {"Escape", [](CInitDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL},
        {"close", [](CInitDialog& d) { d.close(); }, IDCANCEL},
        {"EndDialog(7)", [](CInitDialog& d) { d.EndDialog(7); }, 7},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        CInitDialog dialog([](CInitDialog&) {});
        // Acted on from inside the modal loop, once the dialog is up.
        QMetaObject::invokeMethod(&dialog, [&dialog, &c] { c.act(dialog); }, Qt::QueuedConnection);
        EXPECT_EQ(RunModal(dialog), c.nExpected);
        EXPECT_EQ(dialog.m_nShows, 1);
    }
}

// A dialog that takes Alt+G and the letter x for itself and records what its filter was asked;
// Alt+G is also the shortcut of an action of the dialog.
class CKeyDialog : public CLXDialog {
public:
    explicit CKeyDialog(bool bTakeKeys)
        : m_bTakeKeys(bTakeKeys)
    {
        auto* pLayout = new QVBoxLayout(this);
        pLayout->addWidget(m_pEdit);
        connect(m_pShortcut, &QShortcut::activated, this, [this] { ++m_nShortcuts; });
    }

    QLineEdit* m_pEdit = new QLineEdit(this);
    QShortcut* m_pShortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_G), this);
    bool m_bTakeKeys;
    std::vector<int> m_asked; // keys other than the modifiers themselves
    int m_nShortcuts = 0;

protected:
    BOOL PreTranslateMessage(QKeyEvent* pMsg) override
    {
        EXPECT_EQ(pMsg->type(), QEvent::KeyPress);
        if (pMsg->key() != Qt::Key_Alt)
            m_asked.push_back(pMsg->key());
        return m_bTakeKeys && ((pMsg->key() == Qt::Key_G && pMsg->modifiers() == Qt::AltModifier) ||
                               (pMsg->key() == Qt::Key_X && pMsg->modifiers() == Qt::NoModifier));
    }
};

TEST(DialogTest, TheKeyFilterSeesKeysBeforeTheControlAndTheShortcuts)
{
    CKeyDialog taking(true);
    taking.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&taking));
    taking.m_pEdit->setFocus();
    QTest::keyClick(taking.m_pEdit, Qt::Key_G, Qt::AltModifier); // taken: the shortcut does not fire
    QTest::keyClick(taking.m_pEdit, Qt::Key_X);                  // taken: the edit does not get it
    QTest::keyClick(taking.m_pEdit, Qt::Key_Y);                  // left: the edit gets it
    EXPECT_EQ(taking.m_nShortcuts, 0);
    EXPECT_EQ(taking.m_pEdit->text(), QStringLiteral("y"));
    EXPECT_EQ(taking.m_asked, (std::vector<int>{Qt::Key_G, Qt::Key_X, Qt::Key_Y})); // each asked once

    // Keys the filter leaves reach the shortcut and the edit; the other dialog is not asked.
    taking.m_asked.clear();
    CKeyDialog leaving(false);
    leaving.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&leaving));
    leaving.m_pEdit->setFocus();
    QTest::keyClick(leaving.m_pEdit, Qt::Key_G, Qt::AltModifier);
    QTest::keyClick(leaving.m_pEdit, Qt::Key_X);
    EXPECT_EQ(leaving.m_nShortcuts, 1);
    EXPECT_EQ(leaving.m_pEdit->text(), QStringLiteral("x"));
    EXPECT_EQ(leaving.m_asked, (std::vector<int>{Qt::Key_G, Qt::Key_X}));
    EXPECT_TRUE(taking.m_asked.empty());
}

// A dialog of A (edit), B (multi-line edit), a group holding C (edit), D (button).
class CFocusDialog : public CLXDialog {
public:
    CFocusDialog()
    {
        auto* pLayout = new QVBoxLayout(this);
        pLayout->addWidget(m_pA);
        pLayout->addWidget(m_pB);
        auto* pGroupLayout = new QVBoxLayout(m_pGroup);
        pGroupLayout->addWidget(m_pC);
        pLayout->addWidget(m_pGroup);
        pLayout->addWidget(m_pD);
    }

    QLineEdit* m_pA = new QLineEdit(this);
    QPlainTextEdit* m_pB = new QPlainTextEdit(this);
    QGroupBox* m_pGroup = new QGroupBox(QStringLiteral("Group"), this);
    QLineEdit* m_pC = new QLineEdit(m_pGroup);
    QPushButton* m_pD = new QPushButton(QStringLiteral("D"), this);
};

TEST(DialogTest, TheFocusMovesOnFromADisabledFocusedControl)
{
    CFocusDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    struct CASE {
        const char* pszName;
        QWidget* pFocused;
        QWidget* pDisabled;
        QWidget* pNext;
    };
    const CASE cases[] = {
        {"edit", dialog.m_pA, dialog.m_pA, dialog.m_pB},
        {"multi-line edit", dialog.m_pB, dialog.m_pB, dialog.m_pC},
        {"the group of the focused edit", dialog.m_pC, dialog.m_pGroup, dialog.m_pD},
        {"the last control", dialog.m_pD, dialog.m_pD, dialog.m_pA},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        c.pFocused->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), c.pFocused);
        c.pDisabled->setEnabled(false);
        EXPECT_EQ(QApplication::focusWidget(), c.pNext);
        c.pDisabled->setEnabled(true);
    }
    // Disabled controls are passed over; a control without the focus changes nothing.
    dialog.m_pB->setEnabled(false);
    dialog.m_pA->setFocus();
    dialog.m_pA->setEnabled(false);
    EXPECT_EQ(QApplication::focusWidget(), dialog.m_pC);
    dialog.m_pD->setEnabled(false);
    EXPECT_EQ(QApplication::focusWidget(), dialog.m_pC);
}

TEST(DialogTest, TheFocusMovesOnAlsoWhileTheDialogIsNotActive)
{
    CFocusDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    dialog.m_pB->setFocus();
    ASSERT_EQ(dialog.focusWidget(), dialog.m_pB);
    dialog.m_pB->setEnabled(false);
    EXPECT_EQ(dialog.focusWidget(), dialog.m_pC);
}

} // namespace
