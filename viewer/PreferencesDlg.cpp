/*
 * Shows nine of the viewer's settings as check boxes and stores them back when the user confirms.
 * The values pass through the dialog's own members: OnInitDialog copies them from the application,
 * DoDataExchange links each member with its box, and OnOK collects the boxes before writing to the
 * application. Until then the application's settings stay as they were, so leaving by Cancel has
 * nothing to undo. A note on icons and grid lines stays hidden until one of those two boxes is
 * clicked.
 */
#include "viewer/PreferencesDlg.h"

#include "platform/qt/DataExchange.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/WinApp.h"
#include "viewer/LXViewerApp.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kTitle = "User Preferences";
// The letter after each ampersand is the box's keyboard shortcut; the nine letters differ, and a
// new text should keep it so.
constexpr const char* kLoadLast = "&Load last workspace at startup";
constexpr const char* kUnattended = "&Unattended mode";
constexpr const char* kReconnect = "&Re-establish connections at workspace load";
constexpr const char* kShowIcons = "Show &icons";
constexpr const char* kGridLines = "Show &grid lines";
constexpr const char* kFullPath = "Show full path:";
constexpr const char* kFile = "&File";
constexpr const char* kModule = "&Module";
constexpr const char* kProcess = "&Process";
constexpr const char* kHex = "Use he&x for user messages";
constexpr const char* kNote = "NOTE:";
constexpr const char* kNoteText = "Icon and grid line changes will only affect queries opened after the change.";

} // namespace

// Builds the widgets, then the layouts, then the tab order, which needs all of them to exist. Each
// widget has a Qt parent that deletes it, so the member pointers are not to be deleted here. The
// boxes get no values yet; those come with OnInitDialog.
CPreferencesDlg::CPreferencesDlg(QWidget* pParent)
    : CLXDialog(pParent)
{
    setObjectName(QStringLiteral("IDD_PREFERENCES"));
    setWindowTitle(QString::fromLatin1(kTitle));

    // For boxes that sit directly on the dialog; the three path boxes are made by hand because
    // their parent is the group box.
    const auto box = [this](const char* pszText, const char* pszName) {
        auto* pBox = new QCheckBox(QString::fromLatin1(pszText), this);
        pBox->setObjectName(QString::fromLatin1(pszName));
        return pBox;
    };
    m_pLoadLast = box(kLoadLast, "IDC_PREF_LOAD_LAST");
    m_pUnattended = box(kUnattended, "IDC_PREF_UNATTENDED");
    m_pReconnect = box(kReconnect, "IDC_PREF_RECONNECT");
    m_pShowIcons = box(kShowIcons, "IDC_PREF_SHOW_ICONS");
    m_pGridLines = box(kGridLines, "IDC_PREF_GRID_LINES");
    auto* pFullPath = new QGroupBox(QString::fromLatin1(kFullPath), this);
    m_pFullPathFile = new QCheckBox(QString::fromLatin1(kFile), pFullPath);
    m_pFullPathFile->setObjectName(QStringLiteral("IDC_PREF_FULL_PATH_FILE"));
    m_pFullPathModule = new QCheckBox(QString::fromLatin1(kModule), pFullPath);
    m_pFullPathModule->setObjectName(QStringLiteral("IDC_PREF_FULL_PATH_MODULE"));
    m_pFullPathProcess = new QCheckBox(QString::fromLatin1(kProcess), pFullPath);
    m_pFullPathProcess->setObjectName(QStringLiteral("IDC_PREF_FULL_PATH_PROCESS"));
    m_pHexUserTypes = box(kHex, "IDC_PREF_HEX_USER_TYPES");
    m_pNote = new QLabel(QString::fromLatin1(kNote), this);
    m_pNote->setObjectName(QStringLiteral("IDC_PREF_NOTE"));
    m_pNoteText = new QLabel(QString::fromLatin1(kNoteText), this);
    m_pNoteText->setObjectName(QStringLiteral("IDC_PREF_NOTE_TEXT"));
    m_pNoteText->setWordWrap(true);
    // The note is hidden until asked for, but keeps its room so that the dialog does not jump.
    for (QLabel* pLabel : {m_pNote, m_pNoteText}) {
        QSizePolicy policy = pLabel->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        pLabel->setSizePolicy(policy);
    }
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pOk = pButtons->button(QDialogButtonBox::Ok);
    m_pOk->setObjectName(QStringLiteral("IDOK"));
    m_pCancel = pButtons->button(QDialogButtonBox::Cancel);
    m_pCancel->setObjectName(QStringLiteral("IDCANCEL"));
    connect(pButtons, &QDialogButtonBox::accepted, this, &CPreferencesDlg::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CPreferencesDlg::reject);
    // clicked comes from the user's action, not from setChecked, so filling the boxes from the
    // settings does not bring up the note.
    connect(m_pShowIcons, &QCheckBox::clicked, this, &CPreferencesDlg::OnShowNote);
    connect(m_pGridLines, &QCheckBox::clicked, this, &CPreferencesDlg::OnShowNote);

    auto* pPathLayout = new QHBoxLayout(pFullPath);
    pPathLayout->addWidget(m_pFullPathFile);
    pPathLayout->addWidget(m_pFullPathModule);
    pPathLayout->addWidget(m_pFullPathProcess);
    // The stretch takes the spare width, keeping the three boxes together at the left.
    pPathLayout->addStretch();
    auto* pNoteLayout = new QHBoxLayout;
    pNoteLayout->addWidget(m_pNote, 0, Qt::AlignTop);
    pNoteLayout->addWidget(m_pNoteText, 1);
    auto* pLayout = new QVBoxLayout(this);
    for (QCheckBox* pBox : {m_pLoadLast, m_pUnattended, m_pReconnect, m_pShowIcons, m_pGridLines})
        pLayout->addWidget(pBox);
    pLayout->addWidget(pFullPath);
    pLayout->addWidget(m_pHexUserTypes);
    pLayout->addLayout(pNoteLayout);
    pLayout->addWidget(pButtons);
    // The dialog keeps the size its layout asks for and cannot be resized; this is why the hidden
    // note must hold its room.
    pLayout->setSizeConstraint(QLayout::SetFixedSize);

    // Linked pairwise: the first pass puts m_pUnattended after m_pLoadLast, the last one m_pCancel
    // after m_pOk. A new box belongs here at its place on the screen.
    QWidget* apOrder[] = {m_pLoadLast,       m_pUnattended,     m_pReconnect,       m_pShowIcons, m_pGridLines,
                          m_pFullPathFile,   m_pFullPathModule, m_pFullPathProcess, m_pHexUserTypes,
                          m_pOk,             m_pCancel};
    for (size_t i = 1; i < std::size(apOrder); i++)
        setTabOrder(apOrder[i - 1], apOrder[i]);
}

// Gives nullptr for an ID that is not one of the nine boxes, so a caller with an arbitrary ID has
// to test the result.
QCheckBox* CPreferencesDlg::CheckBox(UINT nID) const
{
    switch (nID) {
    case IDC_PREF_LOAD_LAST: return m_pLoadLast;
    case IDC_PREF_UNATTENDED: return m_pUnattended;
    case IDC_PREF_RECONNECT: return m_pReconnect;
    case IDC_PREF_SHOW_ICONS: return m_pShowIcons;
    case IDC_PREF_GRID_LINES: return m_pGridLines;
    case IDC_PREF_FULL_PATH_FILE: return m_pFullPathFile;
    case IDC_PREF_FULL_PATH_MODULE: return m_pFullPathModule;
    case IDC_PREF_FULL_PATH_PROCESS: return m_pFullPathProcess;
    case IDC_PREF_HEX_USER_TYPES: return m_pHexUserTypes;
    default: return nullptr;
    }
}

// Gives nullptr when the running application is not a CLXViewerApp. The dialog then shows its
// members' own values, and OnOK closes it without storing anything.
CLXViewerApp* CPreferencesDlg::App()
{
    return dynamic_cast<CLXViewerApp*>(AfxGetApp());
}

void CPreferencesDlg::OnInitDialog()
{
    // The members are filled before the base's OnInitDialog runs, so that an exchange made there
    // puts the current settings into the boxes.
    if (const CLXViewerApp* pApp = App()) {
        m_bLoadLastWorkspace = pApp->m_bLoadLastWorkspace;
        m_bUnattended = pApp->m_bUnattended;
        m_bReconnect = pApp->m_bReconnect;
        m_bShowIcons = pApp->m_bShowIcons;
        m_bGridLines = pApp->m_bGridLines;
        m_bFullPathFile = pApp->m_bFullPathFile;
        m_bFullPathModule = pApp->m_bFullPathModule;
        m_bFullPathProcess = pApp->m_bFullPathProcess;
        m_bHexUserTypes = pApp->m_bHexUserTypes;
    }
    // Hidden at each start, so a note shown by an earlier click does not carry over.
    m_pNote->hide();
    m_pNoteText->hide();
    CLXDialog::OnInitDialog();
    m_pLoadLast->setFocus();
}

// One list serves both directions, and pDX says which: members to boxes when showing, boxes to
// members when saving. A new setting needs its line here as well as in OnInitDialog and OnOK, or
// its box and member drift apart.
void CPreferencesDlg::DoDataExchange(CDataExchange* pDX)
{
    CLXDialog::DoDataExchange(pDX);
    DDX_Check(pDX, m_pLoadLast, m_bLoadLastWorkspace);
    DDX_Check(pDX, m_pUnattended, m_bUnattended);
    DDX_Check(pDX, m_pReconnect, m_bReconnect);
    DDX_Check(pDX, m_pShowIcons, m_bShowIcons);
    DDX_Check(pDX, m_pGridLines, m_bGridLines);
    DDX_Check(pDX, m_pFullPathFile, m_bFullPathFile);
    DDX_Check(pDX, m_pFullPathModule, m_bFullPathModule);
    DDX_Check(pDX, m_pFullPathProcess, m_bFullPathProcess);
    DDX_Check(pDX, m_pHexUserTypes, m_bHexUserTypes);
}

// Nothing hides the note again while the dialog is open, not even a second click that restores the
// old state.
void CPreferencesDlg::OnShowNote()
{
    m_pNote->show();
    m_pNoteText->show();
}

void CPreferencesDlg::OnOK()
{
    // If the exchange fails, the dialog stays open and the application keeps its settings.
    if (!UpdateData(TRUE))
        return;
    // The comparison has to come before the assignments below; after them both sides would be
    // equal and no change would be seen. A change of the grid lines alone leaves bTextsChange
    // false, so no redraw is asked for, in keeping with the note's text.
    if (CLXViewerApp* pApp = App()) {
        // The message texts are drawn with these four: the views are painted again.
        const bool bTextsChange = pApp->m_bFullPathProcess != m_bFullPathProcess ||
                                  pApp->m_bFullPathModule != m_bFullPathModule ||
                                  pApp->m_bFullPathFile != m_bFullPathFile || pApp->m_bHexUserTypes != m_bHexUserTypes;
        if (bTextsChange)
            pApp->RedrawViews();
        // All nine are stored, changed or not, so a setting altered elsewhere while the dialog was
        // open is overwritten.
        pApp->m_bLoadLastWorkspace = m_bLoadLastWorkspace;
        pApp->m_bUnattended = m_bUnattended;
        pApp->m_bReconnect = m_bReconnect;
        pApp->m_bShowIcons = m_bShowIcons;
        pApp->m_bGridLines = m_bGridLines;
        pApp->m_bFullPathFile = m_bFullPathFile;
        pApp->m_bFullPathModule = m_bFullPathModule;
        pApp->m_bFullPathProcess = m_bFullPathProcess;
        pApp->m_bHexUserTypes = m_bHexUserTypes;
    }
    // Comes last and outside the test, so the dialog also closes when there is no viewer
    // application to store into.
    EndDialog(IDOK);
}
