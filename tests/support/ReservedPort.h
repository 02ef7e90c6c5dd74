// A loopback port kept for a test for as long as the object lives: a socket bound to it with
// SO_REUSEADDR that never listens.
//
// While that socket is bound, the system gives the port to no other socket, in this process or
// any other: not to a bind to port 0, and not as the local port of an outgoing connection. Yet a
// server that binds with SO_REUSEADDR (as the server's listener does) can listen on it, and
// stop and listen there again. While nothing listens on it, connections to it are refused.
//
// A port found free and let go again (a socket bound to port 0, closed, and its number handed to
// a server) is no such thing: tests run side by side, and any of their sockets can take the port
// before the server binds it.
#pragma once

#include <gtest/gtest.h>

class CReservedPort {
public:
    // Binds the socket; a failure fails the test.
    CReservedPort();
    ~CReservedPort();
    CReservedPort(const CReservedPort&) = delete;
    CReservedPort& operator=(const CReservedPort&) = delete;

    unsigned Port() const { return m_nPort; }

private:
    int m_fd = -1;
    unsigned m_nPort = 0;
};
