/*
 * Binds a socket to a loopback port of the system's choice and holds it, without listening, until
 * destruction.
 */
#include "support/ReservedPort.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

CReservedPort::CReservedPort()
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(m_fd, 0);
    const int on = 1;
    // Has to precede the bind, which is when the option takes effect.
    EXPECT_EQ(setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin), 0);
    socklen_t len = sizeof sin;
    EXPECT_EQ(getsockname(m_fd, reinterpret_cast<sockaddr*>(&sin), &len), 0);
    m_nPort = ntohs(sin.sin_port);
}

CReservedPort::~CReservedPort()
{
    close(m_fd);
}
