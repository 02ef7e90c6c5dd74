// The header of a list-view control (CListCtrl): its items drawn by the style, or by the
// control for the items it draws itself (owner-drawn). Part of CListCtrl.
#pragma once

#include <QHeaderView>
#include <QSet>

class CListCtrl;

class CListCtrlHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit CListCtrlHeader(CListCtrl* pList);

    void SetOwnerDraw(int nSection, bool bOwnerDraw);
    bool IsOwnerDraw(int nSection) const { return m_ownerDrawn.contains(nSection); }
    // The width the section's heading needs.
    int HeadingWidth(int nSection) const;

protected:
    void paintSection(QPainter* pPainter, const QRect& rect, int nSection) const override;

private:
    CListCtrl* m_pList;
    QSet<int> m_ownerDrawn;
};
