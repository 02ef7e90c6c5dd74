// A socket of a test bound to a free loopback port and, unless asked otherwise, listening (a
// fake server, or a port that refuses connections when it does not listen).
#pragma once

#include <gtest/gtest.h>

class CLoopbackListener {
public:
    // Binds (and listens); a failure fails the test.
    explicit CLoopbackListener(bool blListen = true, int nBacklog = 16);
    ~CLoopbackListener();
    CLoopbackListener(const CLoopbackListener&) = delete;
    CLoopbackListener& operator=(const CLoopbackListener&) = delete;

    int Fd() const { return m_fd; }
    unsigned Port() const { return m_nPort; }
    // Whether a connection waits to be accepted within the wait.
    bool Pending(int nTimeoutMs) const;

private:
    int m_fd = -1;
    unsigned m_nPort = 0;
};
