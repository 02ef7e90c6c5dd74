#include "viewer/ViewerIcons.h"

#include <QCoreApplication>
#include <QString>

#include <map>

namespace {

struct ICONFILE {
    UINT nID;
    const char* pszPath;
};
constexpr ICONFILE kIconFiles[] = {
    {IDR_MAINFRAME, ":/icons/lexvan-viewer.svg"},
    {IDI_TYPE_BUG, ":/icons/type-bug.svg"},
    {IDI_TYPE_COMMENT, ":/icons/type-comment.svg"},
    {IDI_TYPE_INTERNAL, ":/icons/type-internal.svg"},
    {IDI_TYPE_REGTEST, ":/icons/type-regtest.svg"},
    {IDI_TYPE_STATUS, ":/icons/type-status.svg"},
    {IDI_TYPE_VERBOSE, ":/icons/type-verbose.svg"},
    {IDI_TYPE_USER, ":/icons/type-user.svg"},
    {IDI_TYPE_INVALID, ":/icons/type-invalid.svg"},
};

// The icons made so far: the lists ask for the type icons of every row they paint. They end
// with the application object, not after it at the program's exit.
std::map<UINT, QIcon>& Icons()
{
    static std::map<UINT, QIcon> icons;
    return icons;
}

void ReleaseIcons()
{
    Icons().clear();
}

} // namespace

// The icons' resource file is compiled into the viewer's static library: the linker keeps it
// only when it is named, which this does once (outside any namespace, as the resource's own
// function is).
static void InitIconResources()
{
    static const bool bInitialized = [] {
        Q_INIT_RESOURCE(viewer_icons);
        return true;
    }();
    (void)bInitialized;
}

QIcon LoadViewerIcon(UINT nID)
{
    InitIconResources();
    std::map<UINT, QIcon>& icons = Icons();
    const auto found = icons.find(nID);
    if (found != icons.end())
        return found->second;
    for (const ICONFILE& file : kIconFiles) {
        if (file.nID != nID)
            continue;
        if (icons.empty())
            qAddPostRoutine(&ReleaseIcons);
        return icons.emplace(nID, QIcon(QString::fromLatin1(file.pszPath))).first->second;
    }
    return {};
}
