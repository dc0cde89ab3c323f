#include "bride.h"

#include <QProcess>
#include <QStringList>

namespace {
bool tc(const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("tc"), arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

Bride::Bride(const QByteArray& debit)
{
    // The loopback's packets reach 64 KiB: a bucket smaller than one would hold them for
    // ever. A deep queue drops nothing, so that the link is slow, never lossy.
    ok_ = tc({"qdisc", "replace", "dev", "lo", "root", "tbf", "rate", QString::fromLatin1(debit),
              "burst", "256kb", "limit", "64mb"});
}

Bride::~Bride()
{
    if (ok_)
        tc({"qdisc", "del", "dev", "lo", "root"});
}
