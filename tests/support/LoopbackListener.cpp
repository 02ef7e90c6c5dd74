/*
 * Binds a loopback socket, listens on request, and polls for waiting connections.
 */
#include "support/LoopbackListener.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

CLoopbackListener::CLoopbackListener(bool blListen, int nBacklog)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin), 0);
    if (blListen) {
        EXPECT_EQ(listen(m_fd, nBacklog), 0);
    }
    // The bind asked for port 0, so the system chose the port and it has to be read back.
    socklen_t len = sizeof sin;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&sin), &len);
    m_nPort = ntohs(sin.sin_port);
}

CLoopbackListener::~CLoopbackListener()
{
    close(m_fd);
}

bool CLoopbackListener::Pending(int nTimeoutMs) const
{
    // A listening socket becomes readable when a connection waits; a timeout makes poll return 0.
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, nTimeoutMs) == 1;
}
