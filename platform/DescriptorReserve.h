// The process's descriptor table: its limit raised as far as the system allows, and one
// descriptor held back for the moment it is full.
//
// A server that has run out of descriptors still needs one to write the report of it (the
// event log is opened for every line). CDescriptorReserve holds a descriptor of /dev/null
// that it gives back on Release, so that the next open of the process gets its place, and
// takes again on Take. Used, like the socket it serves, by one thread.
#pragma once

#include "platform/UniqueFd.h"
#include "platform/WinTypes.h"

// Raises the soft limit of open descriptors (RLIMIT_NOFILE) to the hard limit; FALSE with the
// last error when it cannot.
BOOL RaiseDescriptorLimit();

class CDescriptorReserve {
public:
    CDescriptorReserve() = default;
    CDescriptorReserve(const CDescriptorReserve&) = delete;
    CDescriptorReserve& operator=(const CDescriptorReserve&) = delete;

    bool IsHeld() const noexcept { return m_fd.IsValid(); }
    // Takes a descriptor when none is held; false when the table is full.
    bool Take() noexcept;
    // Gives the descriptor held back to the process.
    void Release() noexcept { m_fd.Reset(); }

private:
    CUniqueFd m_fd;
};
