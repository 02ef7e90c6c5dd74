/*
 * Shows one message of a copied selection at a time and steps through the rest by an index that
 * starts at 0. The constructor builds the controls and their layout but loads no values;
 * OnInitDialog makes the first load and sets the bold font and the starting focus. OnNext and
 * OnPrevious move the index within the array, then call LoadControls to refill the fields and
 * UpdateButtons to fit the two buttons to the new place. OnView writes the current message's text
 * to a file and passes its path to the desktop.
 */
#include "viewer/MessageDetailsDlg.h"

#include "platform/base/TextConvert.h"
#include "platform/files/PrivateTempFolder.h"
#include "platform/qt/DesktopOpener.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/QtString.h"
#include "viewer/LXViewerApp.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>
#include <string_view>

namespace {

constexpr const char* kTitle = "Message Details";
constexpr const char* kCounterFormat = "Message %u of %u";
// The type icon's side, in device-independent pixels.
constexpr int kIconSize = 32;
// The weight of the values' font.
constexpr int kBoldWeight = 700;
// The files of View...: "<temporary directory>/lxviewer-XXXXXX/message-XXXXXX.txt".
constexpr const char* kViewFolderPrefix = "lxviewer";
constexpr std::string_view kViewFileStem = "message";
constexpr std::string_view kViewFileExtension = ".txt";

// The viewer's private folder of the files handed to the editor: made at the first View...,
// removed with everything in it when the program ends.
CPrivateTempFolder& ViewFolder()
{
    // A local static is built on the first call and lives until the program ends, so a file handed
    // to the editor outlasts the dialog that wrote it, and later dialogs write into the same
    // folder.
    static CPrivateTempFolder folder(kViewFolderPrefix);
    return folder;
}

// The template with its first two "%u" replaced by the numbers.
QString FormatCounter(const QString& strFormat, ULONG ulFirst, ULONG ulSecond)
{
    QString strText = strFormat;
    // Each pass replaces the first "%u" still left, so the numbers land in order: "Message %u of
    // %u" with 2 and 5 becomes "Message 2 of %u", then "Message 2 of 5". A template with fewer
    // places ends the loop early and the remaining numbers are dropped.
    for (const ULONG ul : {ulFirst, ulSecond}) {
        const qsizetype pos = strText.indexOf(QLatin1String("%u"));
        if (pos < 0)
            break;
        strText.replace(pos, 2, QString::number(ul));
    }
    return strText;
}

// The options for the field texts that LoadControls asks the message for. The user-type preference
// is read anew at each call, so the next load follows a changed preference. When the application
// object is not a CLXViewerApp, that option keeps its default.
FIELDTEXTOPTIONS DetailsTextOptions()
{
    FIELDTEXTOPTIONS options;
    options.bFullPathFile = TRUE;
    options.bFullPathModule = TRUE;
    options.bFullPathProcess = TRUE;
    if (const auto* pApp = dynamic_cast<const CLXViewerApp*>(AfxGetApp()))
        options.bHexUserTypes = pApp->m_bHexUserTypes;
    return options;
}

// The system's window colours: the background and the text of a window's client area.
void UseWindowColours(QWidget* pWidget)
{
    const QPalette system = QApplication::palette();
    QPalette palette = pWidget->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Both background roles get the Base colour and both text roles the Text colour, because a
        // label paints with Window and WindowText while an edit field paints with Base and Text.
        // Each group takes its own shade, so a disabled control still looks disabled.
        palette.setColor(group, QPalette::Window, system.color(group, QPalette::Base));
        palette.setColor(group, QPalette::Base, system.color(group, QPalette::Base));
        palette.setColor(group, QPalette::WindowText, system.color(group, QPalette::Text));
        palette.setColor(group, QPalette::Text, system.color(group, QPalette::Text));
    }
    pWidget->setPalette(palette);
    // A plain label does not paint its own background unless told to; without this the icon would
    // stand on the dialog's colour.
    pWidget->setAutoFillBackground(true);
}

// Read-only rather than disabled, so that the field can still take the focus and its text can be
// selected and copied. The parent owns the field.
QLineEdit* NewField(QWidget* pParent, const char* pszName)
{
    auto* pEdit = new QLineEdit(pParent);
    pEdit->setObjectName(QLatin1String(pszName));
    pEdit->setReadOnly(true);
    return pEdit;
}

} // namespace

CMessageDetailsDlg::CMessageDetailsDlg(const CLXRefArray<CLogMsg>& aplm, QWidget* pParent,
                                       const std::u16string* pastrTimeFormats)
    : CLXDialog(pParent)
{
    m_aplm.ReserveForAppend(aplm.GetSize());
    for (ULONG i = 0; i < aplm.GetSize(); i++)
        m_aplm.Add(aplm[i]);
    // Reads as many strings as the member array holds, three, so the caller's pointer must lead to
    // at least that many. Without a pointer the strings stay empty.
    if (pastrTimeFormats != nullptr)
        std::copy(pastrTimeFormats, pastrTimeFormats + m_astrTimeFormats.size(), m_astrTimeFormats.begin());
    setObjectName(QStringLiteral("IDD_MESSAGE_DETAILS"));
    setWindowTitle(QString::fromLatin1(kTitle));

    m_pPrevious = new QPushButton(QStringLiteral("&Previous"), this);
    m_pPrevious->setObjectName(QStringLiteral("IDC_DETAILS_PREVIOUS"));
    // Index 0 has no earlier message, so Previous starts disabled here and OnInitDialog need not
    // touch it.
    m_pPrevious->setEnabled(false);
    m_pNext = new QPushButton(QStringLiteral("&Next"), this);
    m_pNext->setObjectName(QStringLiteral("IDC_DETAILS_NEXT"));
    m_pView = new QPushButton(QStringLiteral("&View..."), this);
    m_pView->setObjectName(QStringLiteral("IDC_DETAILS_VIEW"));
    m_pClose = new QPushButton(QStringLiteral("Close"), this);
    m_pClose->setObjectName(QStringLiteral("IDCANCEL"));
    m_pClose->setDefault(true);
    connect(m_pPrevious, &QPushButton::clicked, this, &CMessageDetailsDlg::OnPrevious);
    connect(m_pNext, &QPushButton::clicked, this, &CMessageDetailsDlg::OnNext);
    connect(m_pView, &QPushButton::clicked, this, &CMessageDetailsDlg::OnView);
    connect(m_pClose, &QPushButton::clicked, this, &CMessageDetailsDlg::reject);

    m_pComponent = NewField(this, "IDC_DETAILS_COMPONENT");
    m_pContext = NewField(this, "IDC_DETAILS_CONTEXT");
    m_pMachine = NewField(this, "IDC_DETAILS_MACHINE");
    m_pProcess = NewField(this, "IDC_DETAILS_PROCESS");
    m_pModule = NewField(this, "IDC_DETAILS_MODULE");
    m_pFile = NewField(this, "IDC_DETAILS_FILE");
    m_pLocalTime = NewField(this, "IDC_DETAILS_LOCAL_TIME");
    m_pSourceTime = NewField(this, "IDC_DETAILS_SOURCE_TIME");
    m_pGMT = NewField(this, "IDC_DETAILS_GMT");
    m_pIcon = new QLabel(this);
    m_pIcon->setObjectName(QStringLiteral("IDC_DETAILS_ICON"));
    m_pIcon->setFixedSize(kIconSize, kIconSize);
    m_pType = NewField(this, "IDC_DETAILS_TYPE");
    m_pPID = NewField(this, "IDC_DETAILS_PID");
    m_pTID = NewField(this, "IDC_DETAILS_TID");
    m_pLine = NewField(this, "IDC_DETAILS_LINE");
    m_pMessageLabel = new QLabel(QStringLiteral("&Message:"), this);
    m_pMessageLabel->setObjectName(QStringLiteral("IDC_DETAILS_MESSAGE_LABEL"));
    m_pMessage = new QPlainTextEdit(this);
    m_pMessage->setObjectName(QStringLiteral("IDC_DETAILS_MESSAGE"));
    m_pMessage->setReadOnly(true);
    // Set after setReadOnly, which puts its own choice of interaction flags in place; in the other
    // order these flags would be lost.
    m_pMessage->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_pMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pMessage->setTabChangesFocus(true);
    m_pMessageLabel->setBuddy(m_pMessage);
    m_pCounter = new QLabel(QString::fromLatin1(kCounterFormat), this);
    m_pCounter->setObjectName(QStringLiteral("IDC_DETAILS_COUNTER"));

    // Each field behind its label.
    const auto label = [this](const char* pszText, QWidget* pBuddy) {
        auto* pLabel = new QLabel(QString::fromLatin1(pszText), this);
        // The buddy makes the letter after the ampersand move the focus to the field. The letters
        // of the labels and buttons are distinct within this dialog, so a new one must be chosen
        // against those in use.
        pLabel->setBuddy(pBuddy);
        return pLabel;
    };
    // The strings in two columns, the times and the numbers in a row each.
    auto* pStrings = new QGridLayout;
    const std::array<std::pair<const char*, QLineEdit*>, 6> aStrings{{{"C&omponent:", m_pComponent},
                                                                      {"Con&text:", m_pContext},
                                                                      {"M&achine:", m_pMachine},
                                                                      {"P&rocess:", m_pProcess},
                                                                      {"Mod&ule:", m_pModule},
                                                                      {"&File:", m_pFile}}};
    for (size_t i = 0; i < aStrings.size(); i++) {
        // Two pairs fill a row and each pair takes two columns, label and field: entry 3,
        // "P&rocess:", gets row 3 / 2 = 1 and column (3 % 2) * 2 = 2, with its field in column 3.
        const int nRow = static_cast<int>(i / 2);
        const int nColumn = static_cast<int>(i % 2) * 2;
        pStrings->addWidget(label(aStrings[i].first, aStrings[i].second), nRow, nColumn);
        pStrings->addWidget(aStrings[i].second, nRow, nColumn + 1);
    }
    pStrings->setColumnStretch(1, 1);
    pStrings->setColumnStretch(3, 1);
    auto* pTimes = new QHBoxLayout;
    pTimes->addWidget(label("&Local Time:", m_pLocalTime));
    pTimes->addWidget(m_pLocalTime, 1);
    pTimes->addWidget(label("&Source Time:", m_pSourceTime));
    pTimes->addWidget(m_pSourceTime, 1);
    pTimes->addWidget(label("&GMT:", m_pGMT));
    pTimes->addWidget(m_pGMT, 1);
    auto* pTypeRow = new QHBoxLayout;
    pTypeRow->addWidget(m_pIcon);
    pTypeRow->addWidget(label("T&ype:", m_pType));
    pTypeRow->addWidget(m_pType, 1);
    pTypeRow->addWidget(label("P&ID:", m_pPID));
    pTypeRow->addWidget(m_pPID, 1);
    pTypeRow->addWidget(label("TI&D:", m_pTID));
    pTypeRow->addWidget(m_pTID, 1);
    pTypeRow->addWidget(label("Lin&e:", m_pLine));
    pTypeRow->addWidget(m_pLine, 1);
    auto* pFields = new QVBoxLayout;
    pFields->addLayout(pStrings);
    pFields->addLayout(pTimes);
    pFields->addLayout(pTypeRow);

    auto* pButtons = new QHBoxLayout;
    pButtons->addWidget(m_pCounter, 1);
    for (QPushButton* pButton : {m_pPrevious, m_pNext, m_pView, m_pClose})
        pButtons->addWidget(pButton);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pFields);
    pLayout->addWidget(m_pMessageLabel);
    pLayout->addWidget(m_pMessage, 1);
    pLayout->addLayout(pButtons);
    resize(760, 460);

    // The tab order of the template: the buttons, then the fields as they are listed.
    const std::array<QWidget*, 18> apOrder{m_pPrevious, m_pNext, m_pView, m_pClose, m_pComponent, m_pContext,
                                           m_pMachine, m_pProcess, m_pModule, m_pFile, m_pLocalTime, m_pSourceTime,
                                           m_pGMT, m_pType, m_pPID, m_pTID, m_pLine, m_pMessage};
    for (size_t i = 1; i < apOrder.size(); i++)
        setTabOrder(apOrder[i - 1], apOrder[i]);

    // Every control but the "Message:" label and the counter on the window's colours.
    for (QWidget* pWidget : {static_cast<QWidget*>(m_pComponent), static_cast<QWidget*>(m_pContext),
                             static_cast<QWidget*>(m_pMachine), static_cast<QWidget*>(m_pProcess),
                             static_cast<QWidget*>(m_pModule), static_cast<QWidget*>(m_pFile),
                             static_cast<QWidget*>(m_pLocalTime), static_cast<QWidget*>(m_pSourceTime),
                             static_cast<QWidget*>(m_pGMT), static_cast<QWidget*>(m_pIcon),
                             static_cast<QWidget*>(m_pType), static_cast<QWidget*>(m_pPID),
                             static_cast<QWidget*>(m_pTID), static_cast<QWidget*>(m_pLine),
                             static_cast<QWidget*>(m_pMessage)})
        UseWindowColours(pWidget);
}

CMessageDetailsDlg::~CMessageDetailsDlg() = default;

void CMessageDetailsDlg::OnInitDialog()
{
    CLXDialog::OnInitDialog();
    LoadControls();
    m_fontBold = font();
    m_fontBold.setWeight(static_cast<QFont::Weight>(kBoldWeight));
    for (QWidget* pValue : {static_cast<QWidget*>(m_pComponent), static_cast<QWidget*>(m_pContext),
                            static_cast<QWidget*>(m_pFile), static_cast<QWidget*>(m_pProcess),
                            static_cast<QWidget*>(m_pModule), static_cast<QWidget*>(m_pMessage),
                            static_cast<QWidget*>(m_pMachine), static_cast<QWidget*>(m_pSourceTime),
                            static_cast<QWidget*>(m_pType), static_cast<QWidget*>(m_pPID),
                            static_cast<QWidget*>(m_pTID), static_cast<QWidget*>(m_pLine),
                            static_cast<QWidget*>(m_pGMT), static_cast<QWidget*>(m_pLocalTime)})
        pValue->setFont(m_fontBold);
    // With one message there is no later one, so Next is off and Close takes the focus. With more,
    // Next has the focus and repeated presses walk through the selection. Enabling comes first
    // because a disabled control cannot take the focus.
    m_pNext->setEnabled(m_aplm.GetSize() > 1);
    if (m_aplm.GetSize() == 1)
        m_pClose->setFocus();
    else
        m_pNext->setFocus();
}

// Fills the controls from the message at m_ulIndex and leaves the state of the buttons to the
// callers. Past the range check a message is certain to be there; without one the fields keep
// their earlier contents.
void CMessageDetailsDlg::LoadControls()
{
    // The template is read once, from the counter's own text.
    if (m_strCounterFormat.isEmpty())
        m_strCounterFormat = m_pCounter->text();
    const ULONG ulCount = m_aplm.GetSize();
    // The index counts from 0 and the display from 1: index 1 of 5 messages gives "Message 2 of
    // 5". The saved template is needed because the label loses its "%u" marks here at the first
    // load.
    m_pCounter->setText(FormatCounter(m_strCounterFormat, m_ulIndex + 1, ulCount));
    if (m_ulIndex >= ulCount)
        return;
    const CLogMsg* plm = m_aplm[m_ulIndex];
    const FIELDTEXTOPTIONS options = DetailsTextOptions();
    WCHAR szBuffer[FIELD_TEXT_CCH];
    const auto fieldText = [&](int nField) { return ToQString(plm->GetFieldText(nField, szBuffer, nullptr, options)); };
    m_pType->setText(fieldText(fieldType));
    m_pPID->setText(fieldText(fieldPID));
    m_pTID->setText(fieldText(fieldTID));
    m_pLine->setText(fieldText(fieldLine));
    // The scale picks both the time to show and its format, so the three format strings must stay
    // in the order of ETimeScale.
    const auto timeText = [&](ETimeScale eScale) {
        return ToQString(plm->FormatTime(eScale, m_astrTimeFormats[eScale]));
    };
    m_pGMT->setText(timeText(timeGMT));
    m_pLocalTime->setText(timeText(timeLocal));
    m_pSourceTime->setText(timeText(timeSource));
    // These fields take the message's stored strings as they are, so a path is not shortened.
    // setText leaves the cursor at the end, which would scroll a long path to its tail; position 0
    // shows its beginning.
    const auto stored = [](QLineEdit* pEdit, const CLXString& lxs) {
        pEdit->setText(ToQString(lxs.View()));
        pEdit->setCursorPosition(0);
    };
    stored(m_pComponent, plm->m_lxsComponent);
    stored(m_pContext, plm->m_lxsContext);
    stored(m_pMachine, plm->m_lxsMachine);
    stored(m_pModule, plm->m_lxsModule);
    stored(m_pProcess, plm->m_lxsProcess);
    stored(m_pFile, plm->m_lxsFile);
    m_pMessage->setPlainText(ToQString(plm->m_lxsMessage.View()));
    m_pIcon->setPixmap(CLXViewerApp::LoadTypeIcon(static_cast<int>(plm->GetTypeIndex())).pixmap(kIconSize, kIconSize));
}

// Reads back what the controls show, not the message, so the values are those of the last load.
// The id of a button or of the icon fails the cast to QLineEdit and gives an empty string, as does
// an unknown id, for which GetControl returns nullptr.
QString CMessageDetailsDlg::GetFieldText(UINT nID) const
{
    if (nID == IDC_DETAILS_MESSAGE)
        return m_pMessage->toPlainText();
    if (nID == IDC_DETAILS_COUNTER)
        return m_pCounter->text();
    if (const auto* pEdit = qobject_cast<const QLineEdit*>(GetControl(nID)))
        return pEdit->text();
    return {};
}

QWidget* CMessageDetailsDlg::GetControl(UINT nID) const
{
    switch (nID) {
    case IDC_DETAILS_PREVIOUS: return m_pPrevious;
    case IDC_DETAILS_NEXT: return m_pNext;
    case IDC_DETAILS_VIEW: return m_pView;
    case IDCANCEL: return m_pClose;
    case IDC_DETAILS_COMPONENT: return m_pComponent;
    case IDC_DETAILS_CONTEXT: return m_pContext;
    case IDC_DETAILS_MACHINE: return m_pMachine;
    case IDC_DETAILS_PROCESS: return m_pProcess;
    case IDC_DETAILS_MODULE: return m_pModule;
    case IDC_DETAILS_FILE: return m_pFile;
    case IDC_DETAILS_LOCAL_TIME: return m_pLocalTime;
    case IDC_DETAILS_SOURCE_TIME: return m_pSourceTime;
    case IDC_DETAILS_GMT: return m_pGMT;
    case IDC_DETAILS_ICON: return m_pIcon;
    case IDC_DETAILS_TYPE: return m_pType;
    case IDC_DETAILS_PID: return m_pPID;
    case IDC_DETAILS_TID: return m_pTID;
    case IDC_DETAILS_LINE: return m_pLine;
    case IDC_DETAILS_MESSAGE_LABEL: return m_pMessageLabel;
    case IDC_DETAILS_MESSAGE: return m_pMessage;
    case IDC_DETAILS_COUNTER: return m_pCounter;
    default: return nullptr;
    }
}

void CMessageDetailsDlg::OnNext()
{
    // The test also covers direct calls that do not come from the button: at index 4 of 5
    // messages, 4 + 1 is not below 5 and nothing moves.
    if (m_ulIndex + 1 >= m_aplm.GetSize())
        return;
    m_ulIndex++;
    LoadControls();
    UpdateButtons();
}

void CMessageDetailsDlg::OnPrevious()
{
    // The index is unsigned, so it is tested before the step; 0 minus 1 would wrap to a huge
    // value.
    if (m_ulIndex == 0)
        return;
    m_ulIndex--;
    LoadControls();
    UpdateButtons();
}

void CMessageDetailsDlg::UpdateButtons()
{
    const bool bNext = m_ulIndex + 1 < m_aplm.GetSize();
    const bool bPrevious = m_ulIndex > 0;
    // The focus leaves a button before it is disabled, for Close.
    QWidget* pFocus = focusWidget();
    // Qt would pass the focus of a disabled button to some other control by itself, so it is moved
    // before setEnabled below. Stepping from index 3 to 4 of 5 messages with Next focused sends it
    // to Close.
    if ((!bNext && pFocus == m_pNext) || (!bPrevious && pFocus == m_pPrevious))
        m_pClose->setFocus();
    m_pNext->setEnabled(bNext);
    m_pPrevious->setEnabled(bPrevious);
}

void CMessageDetailsDlg::OnView()
{
    // The whole text shown selected, as it is handed over.
    m_pMessage->selectAll();
    m_pMessage->ensureCursorVisible();
    if (m_ulIndex >= m_aplm.GetSize())
        return;
    // Taken from the message, not from the text box, because the box keeps its text in its own
    // form and may give back other line breaks than were stored.
    const std::string strText = WTOM(m_aplm[m_ulIndex]->m_lxsMessage.View(), CP_UTF8);
    std::string strPath;
    if (!ViewFolder().WriteFile(kViewFileStem, kViewFileExtension, strText.data(), strText.size(), strPath))
        return;
    CDesktopOpener::OpenFile(QString::fromStdString(strPath));
}
