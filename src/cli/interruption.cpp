/*
 * Turns SIGINT, SIGTERM and SIGHUP into a Qt signal. The handler writes the signal's number as one
 * byte to the write end of a socket pair, which is kept in a file-scope variable because a handler
 * can reach no object. A notifier on the read end drains the bytes and emits demandee on the main
 * thread.
 */
#include "interruption.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int ecriture = -1;

void recevoir(int numero)
{
    // errno is restored because the interrupted code may be about to read it.
    const int sauve = errno;
    const char octet = static_cast<char>(numero);
    // Full or not, the byte already there says enough.
    [[maybe_unused]] const ssize_t n = ::send(ecriture, &octet, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    errno = sauve;
}

} // namespace

Interruption::Interruption(QObject* parent) : QObject(parent)
{
    int paire[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, paire) != 0)
        return;
    lecture_ = paire[0];
    ecriture = paire[1];
    notificateur_ = new QSocketNotifier(lecture_, QSocketNotifier::Read, this);
    connect(notificateur_, &QSocketNotifier::activated, this, [this] {
        char octets[64];
        while (::read(lecture_, octets, sizeof octets) > 0) {
        }
        recue_ = true;
        emit demandee();
    });
    for (int numero : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction ancien {};
        // A signal already ignored is left that way. Only the handlers actually replaced are
        // recorded, so the destructor restores exactly those.
        if (::sigaction(numero, nullptr, &ancien) != 0 || ancien.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = recevoir;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(numero, &action, nullptr) == 0)
            anciens_.emplace_back(numero, ancien);
    }
}

Interruption::~Interruption()
{
    for (const auto& [numero, ancien] : anciens_)
        ::sigaction(numero, &ancien, nullptr);
    delete notificateur_;
    if (lecture_ >= 0) {
        ::close(lecture_);
        ::close(ecriture);
        ecriture = -1;
    }
}
