// An object that commands are routed to (menu items, tool-bar buttons, accelerators, and the
// update of their state). A class fills its handler table in its constructor: OnCommand and
// OnCommandRange for the command itself, OnUpdate and OnUpdateRange for its state (enabled,
// checked, text) through a CCmdUI. A later entry wins over an earlier one for the same id, so
// that a derived class's entry overrides its base class's.
//
// OnCmdMsg looks in the object's own table and answers whether it handled the message; a
// class that passes commands on (a frame to its active child, a view to its document) overrides
// it, tries the next target(s) and then its own table. The codes:
//   CN_COMMAND            run the command; pExtra is nullptr. With pExtra pointing to an
//                         AFX_CMDHANDLERINFO the handler is only looked up, not run: the answer
//                         says whether one exists and pTarget names the object that has it.
//   CN_UPDATE_COMMAND_UI  update the state; pExtra is the CCmdUI*. An update handler that calls
//                         CCmdUI::ContinueRouting lets the message go on to the next target.
// Everything runs on the UI thread.
#pragma once

#include "platform/base/WinTypes.h"

#include <functional>
#include <vector>

class CCmdUI;
class CCmdTarget;

inline constexpr int CN_COMMAND = 0;
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

// Filled by a lookup (CN_COMMAND with this as pExtra).
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget = nullptr;
};

class CCmdTarget {
public:
    using CommandHandler = std::function<void()>;
    using CommandRangeHandler = std::function<void(UINT nID)>;
    using UpdateHandler = std::function<void(CCmdUI* pCmdUI)>;

    CCmdTarget();
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget();

    // TRUE when this object (or, in an override, a target it routes to) handled the message.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra);

    // The handler table. Ranges include both ends; an empty range (nFirst > nLast) is ignored.
    void OnCommand(UINT nID, CommandHandler fn);
    void OnCommandRange(UINT nFirst, UINT nLast, CommandRangeHandler fn);
    void OnUpdate(UINT nID, UpdateHandler fn);
    void OnUpdateRange(UINT nFirst, UINT nLast, UpdateHandler fn);

protected:
    // Only this object's own table (what the default OnCmdMsg does), for overrides that route
    // elsewhere before or after it.
    BOOL OnOwnCmdMsg(UINT nID, int nCode, void* pExtra);

private:
    struct CommandEntry {
        UINT nFirst;
        UINT nLast;
        CommandRangeHandler fn;
    };
    struct UpdateEntry {
        UINT nFirst;
        UINT nLast;
        UpdateHandler fn;
    };
    std::vector<CommandEntry> m_commands;
    std::vector<UpdateEntry> m_updates;
};

// The application's command target, which every frame asks last; nullptr when none is set.
// The application sets it at start and clears it before it ends.
CCmdTarget* AfxGetAppCmdTarget() noexcept;
void AfxSetAppCmdTarget(CCmdTarget* pTarget) noexcept;
