/*
 * Finds the IPv4 address at the far end of this process's TCP connection on a given port by
 * walking its own descriptors under /proc/self/fd. Each numeric entry that is a stream socket with
 * a peer on that port is checked, plain IPv4 or IPv4-mapped IPv6, and the first address that
 * formats is returned.
 */
#include "pair.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

QString adressepair(quint16 port)
{
    // The library's socket is one of this process's descriptors: each is asked for its far
    // end, which costs a call each where the system's connection table would be read and
    // parsed whole.
    DIR* d = ::opendir("/proc/self/fd");
    if (!d)
        return {};
    QString adresse;
    while (const dirent* e = ::readdir(d)) {
        char* fin = nullptr;
        const long fd = std::strtol(e->d_name, &fin, 10);
        // Names that are not whole numbers, such as "." and "..", are skipped, and so is the
        // descriptor the listing itself holds open.
        if (fin == e->d_name || *fin != '\0' || fd == ::dirfd(d))
            continue;
        int type = 0;
        socklen_t longueur = sizeof type;
        if (::getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &type, &longueur) != 0 ||
            type != SOCK_STREAM)
            continue;
        sockaddr_storage sa{};
        longueur = sizeof sa;
        if (::getpeername(int(fd), reinterpret_cast<sockaddr*>(&sa), &longueur) != 0)
            continue;
        in_addr ip{};
        if (sa.ss_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(&sa);
            if (ntohs(v4->sin_port) != port)
                continue;
            ip = v4->sin_addr;
        } else if (sa.ss_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&sa);
            if (ntohs(v6->sin6_port) != port || !IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
                continue;
            std::memcpy(&ip, v6->sin6_addr.s6_addr + 12, sizeof ip);
        } else {
            continue;
        }
        char texte[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &ip, texte, sizeof texte)) {
            adresse = QString::fromLatin1(texte);
            break;
        }
    }
    ::closedir(d);
    return adresse;
}
