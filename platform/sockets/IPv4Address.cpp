/*
 * Parses with inet_pton, which gives network order, and converts to host order so that addresses
 * compare as numbers.
 */
#include "platform/sockets/IPv4Address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

BOOL ParseIPv4Address(const std::string& strAddress, DWORD* pdwAddress)
{
    in_addr addr{};
    if (inet_pton(AF_INET, strAddress.c_str(), &addr) != 1)
        return FALSE;
    *pdwAddress = ntohl(addr.s_addr);
    return TRUE;
}
