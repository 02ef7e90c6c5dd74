// The import (the workspace's Import... command): objects of another workspace file copied
// into the open one. ChooseSource lets the user pick the file and reads it into a temporary
// document; the sheet's five pages (Selectors, Queries, Connections, Message Keys,
// Configurations) list what the file holds, each name made unique against the open workspace
// and against the names given before it, and let the user check what to take; after OK,
// ApplyImport adds copies of the checked objects, with every selector their filters use and
// every message key their handlers use, to the workspace and marks it modified. The source's
// messages are never imported.
//
// Calling order: construct; ChooseSource; when TRUE, DoModal; when IDOK, ApplyImport; destroy.
// UI thread only.
#pragma once

#include "core/LXArray.h"
#include "core/Selector.h"
#include "core/ServerConfig.h"
#include "viewer/LXPropertySheet.h"

#include <QString>

#include <set>
#include <string>

class CImportPage;
class CLXConnection;
class CLXDoc;
class CLXQuery;

// The pages, in tab order.
inline constexpr int IMPORT_PAGE_SELECTORS = 0;
inline constexpr int IMPORT_PAGE_QUERIES = 1;
inline constexpr int IMPORT_PAGE_CONNECTIONS = 2;
inline constexpr int IMPORT_PAGE_KEYS = 3;
inline constexpr int IMPORT_PAGE_CONFIGS = 4;
inline constexpr int IMPORT_PAGE_COUNT = 5;

class CImportSheet : public CLXPropertySheet {
    Q_OBJECT

public:
    // The kinds of named objects, each with names of its own.
    enum NameKind { nameSelector, nameQuery, nameConnection, nameConfig, nameKindCount };

    // iSelectPage: the page shown first. pWorkspace receives the import (nullptr: the open
    // workspace); pParent is the window the sheet and its boxes stand over.
    explicit CImportSheet(UINT iSelectPage = IMPORT_PAGE_SELECTORS, CLXDoc* pWorkspace = nullptr,
                          QWidget* pParent = nullptr);
    ~CImportSheet() override;

    // The file dialog, then the chosen file read into the source lists; TRUE when a source was
    // read and the sheet may be shown. Every refusal and failure has shown its box.
    BOOL ChooseSource();
    // After IDOK only: the checked objects and what they use added to the workspace.
    void ApplyImport();

    // The name an object of the kind called strName takes: its own unless the workspace or an
    // earlier name given here holds it, else "name (0)", "name (1)", ... The name is then taken.
    std::u16string UniqueName(NameKind kind, const std::u16string& strName);

    // The index of the text in the array (same text, case-sensitive); LX_INVALID_ULONG if none.
    static ULONG FindText(const CLXStringArray& alxs, const CLXString& lxs) noexcept;

    CImportPage* GetImportPage(int nPage) const { return m_apPages[nPage]; }

    CLXDoc* m_pWorkspace;
    CLXRefArray<CSelector> m_aSrcSelectors;
    CLXRefArray<CSelector> m_aImportSelectors;
    CLXPtrArray<CLXQuery> m_apSrcQueries; // owned
    CLXPtrArray<CLXQuery> m_apImportQueries;
    CLXPtrArray<CLXConnection> m_apSrcConnections; // owned
    CLXPtrArray<CLXConnection> m_apImportConnections;
    CLXStringArray m_alxsSrcKeys;
    CLXStringArray m_alxsImportKeys;
    CLXStringArray m_alxsSrcDescriptions;
    CLXStringArray m_alxsImportDescriptions;
    CLXPtrArray<CServerConfig> m_apSrcConfigs; // owned
    CLXPtrArray<CServerConfig> m_apImportConfigs;

protected:
    // Alt+S, Q, C, K, O make page 0 to 4 active; the rest goes to the sheet.
    BOOL PreTranslateMessage(QKeyEvent* pMsg) override;

private:
    // Whether the workspace holds an object of the kind with that exact name.
    bool WorkspaceHasName(NameKind kind, const std::u16string& strName) const;
    // The source file read into the source lists; its failures shown. TRUE on success.
    BOOL ReadSource(const QString& strPathName);
    // Every selector of the filter not yet in the import list goes there.
    void AddFilterSelectors(const CFilter& filter);
    // Deletes the owned objects of the source lists and empties every list.
    void FreeSource();

    CImportPage* m_apPages[IMPORT_PAGE_COUNT] = {};
    std::set<std::u16string> m_astrGiven[nameKindCount];
};
