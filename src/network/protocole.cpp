#include "protocole.h"

namespace protocole {

QByteArray ligne(const QList<QByteArray>& mots)
{
    QByteArray l;
    for (qsizetype i = 0; i < mots.size(); ++i) {
        if (i)
            l += '\t';
        l += mots[i].toPercentEncoding();
    }
    return l + '\n';
}

QList<QByteArray> mots(const QByteArray& ligne)
{
    QList<QByteArray> m;
    QByteArray l = ligne;
    while (l.endsWith('\n') || l.endsWith('\r'))
        l.chop(1);
    for (const QByteArray& mot : l.split('\t'))
        m << QByteArray::fromPercentEncoding(mot);
    return m;
}

} // namespace protocole
