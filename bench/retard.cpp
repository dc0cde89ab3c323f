#include "retard.h"

#include "mediane.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
bool iptables(const QString& action)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("iptables-legacy"),
            {"-t", "raw", action, "PREROUTING", "-i", "lo", "-j", "NFQUEUE", "--queue-num", "0"});
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

double allerretourserveur()
{
    std::vector<double> t;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(445);
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    QElapsedTimer chrono;
    for (int i = 0; i < 21; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        chrono.start();
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        const double ms = chrono.nsecsElapsed() / 1e6;
        ::close(fd);
        if (!ok)
            return -1;
        t.push_back(ms);
    }
    return mediane(t);
}

Retard::Retard(int microsecondes)
{
    const double sans = allerretourserveur();
    nfdelay_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    nfdelay_.start(QCoreApplication::applicationDirPath() + "/nfdelay",
                   {"0", QString::number(microsecondes)});
    // It says when its queue is bound; a packet queued before would be dropped.
    if (!nfdelay_.waitForReadyRead(10000) || !nfdelay_.readLine().startsWith("ready")) {
        std::fprintf(stderr, "nfdelay did not start\n");
        return;
    }
    regle_ = iptables("-A");
    if (!regle_)
        return;
    allerretour_ = allerretourserveur();
    // Each way: the handshake's two packets are each held once.
    ok_ = allerretour_ >= 2 * microsecondes / 1000.0;
    std::printf("delay %d us each way: TCP round trip to the server %.3f ms (%.3f ms without)\n",
                microsecondes, allerretour_, sans);
    if (!ok_)
        std::fprintf(stderr, "the delay is not on the link\n");
    std::fflush(stdout);
}

Retard::~Retard()
{
    if (regle_)
        iptables("-D");
    if (nfdelay_.state() != QProcess::NotRunning) {
        nfdelay_.terminate();
        nfdelay_.waitForFinished(10000);
    }
}
