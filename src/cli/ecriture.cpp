#include "ecriture.h"

#include <cerrno>
#include <unistd.h>

bool ecriretout(int fd, const QByteArray& octets)
{
    qsizetype fait = 0;
    while (fait < octets.size()) {
        const ssize_t n = ::write(fd, octets.constData() + fait, octets.size() - fait);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        fait += n;
    }
    return true;
}

QString visible(QString texte, bool sautsdeligne)
{
    for (QChar& c : texte)
        if (c.category() == QChar::Other_Control && !(sautsdeligne && c == QLatin1Char('\n')))
            c = QLatin1Char('?');
    return texte;
}
