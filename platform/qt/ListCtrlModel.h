// The items and columns of a list-view control (CListCtrl): each item with the texts of its
// columns, its data and its state word, each column with its heading and format. The control
// changes them through the calls below, which tell the view; the model itself sends no
// notifications of the control. Part of CListCtrl; UI thread only.
#pragma once

#include "platform/base/WinTypes.h"

#include <QAbstractTableModel>
#include <QPixmap>
#include <QString>
#include <QVector>

#include <vector>

class CImageList;

class CListCtrlModel : public QAbstractTableModel {
    Q_OBJECT

public:
    struct ITEM {
        QVector<QString> astrTexts; // by column (sub-item); missing ones are empty
        LPARAM lParam = 0;
        UINT nState = 0;            // LVIS_FOCUSED, LVIS_SELECTED, state image bits
    };
    struct COLUMN {
        QString strHeading;
        int nFormat = 0;
    };

    explicit CListCtrlModel(QObject* pParent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int nRole) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation, int nRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int ItemCount() const { return static_cast<int>(m_items.size()); }
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    ITEM& Item(int nItem) { return m_items[static_cast<size_t>(nItem)]; }
    const ITEM& Item(int nItem) const { return m_items[static_cast<size_t>(nItem)]; }
    COLUMN& Column(int nCol) { return m_columns[static_cast<size_t>(nCol)]; }
    const COLUMN& Column(int nCol) const { return m_columns[static_cast<size_t>(nCol)]; }
    QString Text(int nItem, int nCol) const;

    void InsertItem(int nItem, ITEM item);
    void RemoveItem(int nItem);
    void RemoveAllItems();
    void InsertColumn(int nCol, COLUMN column);
    void RemoveColumn(int nCol);
    void SetText(int nItem, int nCol, const QString& strText);
    void SetHeading(int nCol, const QString& strHeading);
    // The item's row (or the whole list, nItem -1) has changed its look.
    void ItemChanged(int nItem);
    // Puts the items in the order of the permutation (new index -> old index).
    void Reorder(const std::vector<int>& order);

    // The state images drawn before the texts of column 0, and whether a list without columns
    // still shows its texts (the list view).
    void SetStateImages(const CImageList* pImages);
    void SetShowWithoutColumns(bool bShow);

private:
    std::vector<ITEM> m_items;
    std::vector<COLUMN> m_columns;
    const CImageList* m_pStateImages = nullptr;
    QPixmap m_blankState;
    bool m_bShowWithoutColumns = false;
};
