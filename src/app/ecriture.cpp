#include "ecriture.h"

#include <cerrno>
#include <unistd.h>

void ecriretout(int fd, const QByteArray& octets)
{
    qsizetype fait = 0;
    while (fait < octets.size()) {
        const ssize_t n = ::write(fd, octets.constData() + fait, octets.size() - fait);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        fait += n;
    }
}
