// A socket of a test bound to a free loopback port and, unless asked otherwise, listening (a
// fake server, or a port that refuses connections when it does not listen).
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class CLoopbackListener {
public:
    explicit CLoopbackListener(bool blListen = true, int nBacklog = 16)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin), 0);
        if (blListen) {
            EXPECT_EQ(listen(m_fd, nBacklog), 0);
        }
        socklen_t len = sizeof sin;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&sin), &len);
        m_nPort = ntohs(sin.sin_port);
    }
    ~CLoopbackListener() { close(m_fd); }
    CLoopbackListener(const CLoopbackListener&) = delete;
    CLoopbackListener& operator=(const CLoopbackListener&) = delete;

    int Fd() const { return m_fd; }
    unsigned Port() const { return m_nPort; }
    // Whether a connection waits to be accepted within the wait.
    bool Pending(int nTimeoutMs) const
    {
        pollfd p{m_fd, POLLIN, 0};
        return poll(&p, 1, nTimeoutMs) == 1;
    }

private:
    int m_fd = -1;
    unsigned m_nPort = 0;
};
