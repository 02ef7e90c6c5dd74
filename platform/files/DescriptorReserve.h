// The process's descriptor table: its limit raised as far as the system allows, and a few
// descriptors held back for the moment it is full.
//
// A server that runs out of descriptors still needs some: one to write the report of it (the
// event log is opened for every line), and those of a connection it accepts (its socket and
// its thread's). CDescriptorReserve holds descriptors of /dev/null that it gives back on
// Release, so that the next opens of the process get their places, and takes again on Take.
// Used, like the socket it serves, by one thread.
#pragma once

#include "platform/files/UniqueFd.h"
#include "platform/base/WinTypes.h"

// Raises the soft limit of open descriptors (RLIMIT_NOFILE) to the hard limit; FALSE with the
// last error when it cannot.
BOOL RaiseDescriptorLimit();

class CDescriptorReserve {
public:
    static constexpr size_t MAX_COUNT = 4;

    // A reserve of cDescriptors (1 to MAX_COUNT), none held yet.
    explicit CDescriptorReserve(size_t cDescriptors = 1) noexcept
        : m_cWanted(cDescriptors < 1 ? 1 : cDescriptors > MAX_COUNT ? MAX_COUNT : cDescriptors)
    {
    }
    CDescriptorReserve(const CDescriptorReserve&) = delete;
    CDescriptorReserve& operator=(const CDescriptorReserve&) = delete;

    // Every descriptor of the reserve is held.
    bool IsHeld() const noexcept;
    // Takes the descriptors not held yet, as many as the table has room for; true when the
    // whole reserve is held.
    bool Take() noexcept;
    // Gives the descriptors held back to the process.
    void Release() noexcept;

private:
    size_t m_cWanted;
    CUniqueFd m_afd[MAX_COUNT];
};
