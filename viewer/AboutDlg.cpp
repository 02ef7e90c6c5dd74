/*
 * Builds the about box in the constructor: the icon on the left, the product name and version line
 * beside it, and an OK button below. The two getters read the texts back from the labels, so they
 * give what is really shown.
 */
#include "viewer/AboutDlg.h"

#include "viewer/LXViewerApp.h"
#include "viewer/ViewerIcons.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr const char* kTitle = "About Lexvan";
constexpr const char* kProduct = "Lexvan Message Viewer";
// The icon's side in the box, in device-independent pixels.
constexpr int kIconSize = 48;

} // namespace

CAboutDlg::CAboutDlg(DWORD dwVersion, QWidget* pParent)
    : CLXDialog(pParent)
{
    setObjectName(QStringLiteral("IDD_ABOUTBOX"));
    setWindowTitle(QString::fromLatin1(kTitle));

    auto* pIcon = new QLabel(this);
    pIcon->setPixmap(LoadViewerIcon(IDR_MAINFRAME).pixmap(kIconSize, kIconSize));
    pIcon->setAlignment(Qt::AlignTop);
    m_pProduct = new QLabel(QString::fromLatin1(kProduct), this);
    m_pVersion = new QLabel(CLXViewerApp::GetVersionLine(dwVersion), this);
    // Lets the user select the version line with the mouse and copy it.
    m_pVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &CAboutDlg::accept);

    auto* pTexts = new QVBoxLayout;
    pTexts->addWidget(m_pProduct);
    pTexts->addWidget(m_pVersion);
    // Takes up the spare height, so the texts stay level with the top of the icon.
    pTexts->addStretch();
    auto* pTop = new QHBoxLayout;
    pTop->setSpacing(16);
    pTop->addWidget(pIcon);
    pTop->addLayout(pTexts, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pTop);
    pLayout->addWidget(pButtons);
    // Keeps the box at the size its contents ask for; the user cannot resize it.
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
}

QString CAboutDlg::GetProductText() const
{
    return m_pProduct->text();
}

QString CAboutDlg::GetVersionText() const
{
    return m_pVersion->text();
}
