// A frame's status bar: panes by indicator id. An ID_SEPARATOR pane is the message pane,
// stretched over the room the others leave (the first pane is where the frame shows its
// prompts); every other pane's first text is its id's string, its width that text's until
// SetPaneInfo sets one, and its text comes from the command update of its id at idle time
// (or SetPaneText). A disabled pane shows no text. Texts are shown as plain text.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/ControlBar.h"

#include <QStatusBar>
#include <QString>

#include <vector>

class QLabel;

inline constexpr UINT SBPS_NORMAL = 0x0000;
inline constexpr UINT SBPS_NOBORDERS = 0x0100;
inline constexpr UINT SBPS_POPOUT = 0x0200;
inline constexpr UINT SBPS_DISABLED = 0x04000000;
inline constexpr UINT SBPS_STRETCH = 0x08000000;

class CStatusBar : public QStatusBar, public CControlBar {
    Q_OBJECT

public:
    explicit CStatusBar(QWidget* pParent = nullptr);
    ~CStatusBar() override;

    // Becomes the frame's status bar.
    BOOL Create(CFrameWnd* pParentWnd);
    // The panes, in order; FALSE (and no panes) when an indicator other than ID_SEPARATOR
    // has no string.
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    BOOL SetIndicators(const std::vector<UINT>& ids);

    int GetCount() const noexcept { return static_cast<int>(m_panes.size()); }
    // The pane of the indicator id; -1 when there is none.
    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;
    // The pane's id, style (SBPS_*) and text width in pixels.
    void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
    UINT GetPaneStyle(int nIndex) const;
    void SetPaneStyle(int nIndex, UINT nStyle);
    QString GetPaneText(int nIndex) const;
    BOOL SetPaneText(int nIndex, const QString& strText);
    // The widget that shows the pane; nullptr for no such pane.
    QLabel* GetPaneLabel(int nIndex) const;

    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    BOOL IsBarVisible() const override;
    UINT GetBarId() const override;

private:
    struct CPane {
        UINT nID = 0;
        UINT nStyle = SBPS_NORMAL;
        int cxWidth = 0;
        QString strText;
        QLabel* pLabel = nullptr;
    };

    void RemovePanes();
    void ShowPane(const CPane& pane);
    bool IsValidIndex(int nIndex) const noexcept { return nIndex >= 0 && nIndex < GetCount(); }

    std::vector<CPane> m_panes;
};
