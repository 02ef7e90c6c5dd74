// The base of the configuration editor's Message Handlers and Forwarders pages: the objects of
// one kind of the current configuration (its handlers or its forwarders), one row each in
// configuration order, with New, Copy and Delete, and beside the list the kind's detail page
// (CConfigDetailPage), which shows and stores the current object. When the configuration has
// none, "No selection" stands in the detail page's place and Copy and Delete are disabled.
//
// The list has a current item: before another row becomes current the detail page validates
// and stores the one being left (a refusal keeps it), afterwards it shows the new one. The
// rows are refilled from the configuration only while the editor reloads its pages (another
// configuration became current). New and Copy store the current object first (nothing happens
// when it is refused), then append an object named with the kind's "... %d" pattern and the
// smallest number that no row carries yet (compared exactly), make it current and put the
// caret in its name. Delete removes and destroys the current object without a question.
//
// CConfigListPageOf<T> binds the page to the configuration's array of one kind. UI thread only.
#pragma once

#include "core/LXArray.h"
#include "core/ServerConfig.h"
#include "platform/base/WinTypes.h"
#include "viewer/ConfigPage.h"

#include <QString>

class CConfigDetailPage;
class CLXListCtrl;
class QGridLayout;
class QLabel;
class QPushButton;

// What a kind's list page is made of: the controls' ids (and object names) and its name pattern.
struct CONFIG_LIST_PAGE_IDS {
    UINT nList;
    UINT nNew;
    UINT nCopy;
    UINT nDelete;
    UINT nNoSelection;
    const char* pszPage;   // the page's object name
    const char* pszList;   // the controls' object names
    const char* pszNew;
    const char* pszCopy;
    const char* pszDelete;
    const char* pszNoSelection;
    UINT nNameFormat;      // the string of the default names, "%d" the number
};

class CConfigListPage : public CConfigPage {
    Q_OBJECT

public:
    CConfigListPage(CConfigDlg* pDlg, const CONFIG_LIST_PAGE_IDS& ids);
    ~CConfigListPage() override;

    // The object of the list's current row (the row's data); 0 when there is none.
    LPARAM CurrentObject() const;
    // New (lCopyFrom 0) or Copy (a copy of lCopyFrom): see above.
    void NewObject(LPARAM lCopyFrom);
    // The first text of the name pattern, for n = 1, 2, ..., that no row carries.
    QString MakeUniqueName() const;
    void OnNew();
    void OnCopy();
    void OnDelete();

    // The controls, for the detail page and the tests.
    CLXListCtrl& GetList() const { return m_list; }
    CConfigDetailPage* GetDetailPage() const { return m_pDetailBase; }
    QPushButton* NewButton() const { return m_pNew; }
    QPushButton* CopyButton() const { return m_pCopy; }
    QPushButton* DeleteButton() const { return m_pDelete; }
    QLabel* NoSelectionStatic() const { return m_pNoSelection; }

    // The detail page's keys (its tabs), while a configuration and an object are current.
    BOOL HandleDetailTabKeys(QKeyEvent* pMsg) override;
    // The configuration shown is going: its rows go first.
    void OnDeletingConfig(const CServerConfig* pConfig) override;

protected:
    // Makes the detail page and puts it in the place of "No selection".
    BOOL OnInitPage() override;
    // The list gets the focus.
    void SetTabFocus() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // The editor's tab keys first, then the detail page's dialog keys.
    BOOL PreTranslateMessage(QKeyEvent* pMsg) override;

    // The kind's part: its detail page, and its objects in a configuration.
    virtual CConfigDetailPage* MakeDetailPage() = 0;
    virtual ULONG ObjectCount(const CServerConfig& config) const = 0;
    virtual LPARAM ObjectAt(const CServerConfig& config, ULONG ulIndex) const = 0;
    virtual QString ObjectName(LPARAM lObject) const = 0;
    // A new object (lCopyFrom 0: the kind's defaults), or a copy, named strName.
    virtual LPARAM MakeObject(LPARAM lCopyFrom, const QString& strName) const = 0;
    virtual void DestroyObject(LPARAM lObject) const = 0;
    virtual void AppendObject(CServerConfig& config, LPARAM lObject) const = 0;
    virtual void RemoveObject(CServerConfig& config, LPARAM lObject) const = 0;

    CLXListCtrl& m_list; // one row per object (a child of the page)
    CConfigDetailPage* m_pDetailBase = nullptr;

private:
    // Empties the list without asking the page.
    void ClearRows();

    UINT m_nNameFormat;
    QPushButton* m_pNew;
    QPushButton* m_pCopy;
    QPushButton* m_pDelete;
    QLabel* m_pNoSelection;
    QGridLayout* m_pLayout;
};

// A list page over the configuration's array of objects of type T (which has m_lxsName).
template <class T>
class CConfigListPageOf : public CConfigListPage {
public:
    using ARRAY = CLXPtrArray<T> CServerConfig::*;

    CConfigListPageOf(CConfigDlg* pDlg, const CONFIG_LIST_PAGE_IDS& ids, ARRAY paObjects)
        : CConfigListPage(pDlg, ids)
        , m_paObjects(paObjects)
    {
    }

    T* Current() const { return reinterpret_cast<T*>(CurrentObject()); }

protected:
    ULONG ObjectCount(const CServerConfig& config) const override { return (config.*m_paObjects).GetSize(); }
    LPARAM ObjectAt(const CServerConfig& config, ULONG ulIndex) const override
    {
        return reinterpret_cast<LPARAM>((config.*m_paObjects)[ulIndex]);
    }
    QString ObjectName(LPARAM lObject) const override
    {
        return QString::fromStdU16String(std::u16string(reinterpret_cast<const T*>(lObject)->m_lxsName.View()));
    }
    LPARAM MakeObject(LPARAM lCopyFrom, const QString& strName) const override
    {
        T* pObject = lCopyFrom != 0 ? new T(*reinterpret_cast<const T*>(lCopyFrom)) : new T;
        pObject->m_lxsName = CLXString(std::u16string_view(strName.toStdU16String()));
        return reinterpret_cast<LPARAM>(pObject);
    }
    void DestroyObject(LPARAM lObject) const override { delete reinterpret_cast<T*>(lObject); }
    void AppendObject(CServerConfig& config, LPARAM lObject) const override
    {
        (config.*m_paObjects).Add(reinterpret_cast<T*>(lObject));
    }
    void RemoveObject(CServerConfig& config, LPARAM lObject) const override
    {
        CLXPtrArray<T>& aObjects = config.*m_paObjects;
        const ULONG ulIndex = aObjects.Find(reinterpret_cast<const T*>(lObject));
        if (ulIndex != LX_INVALID_ULONG)
            aObjects.RemoveAt(ulIndex);
    }

private:
    ARRAY m_paObjects;
};
