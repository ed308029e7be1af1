/*
 * Asks the kernel about a socket with poll and getsockname, neither reading from it nor changing
 * it.
 */
#include "SocketPeek.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace quillby {

bool socketHasInput(intptr_t socket) {
    pollfd watched{int(socket), POLLIN, 0};
    // A timeout of 0 returns at once; hang-ups and errors are reported unasked, and a failed poll,
    // -1, also counts as input.
    return ::poll(&watched, 1, 0) != 0;
}

int socketLocalPort(intptr_t socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(int(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

} // namespace quillby
