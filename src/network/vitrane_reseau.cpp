// The network copier: copies one file onto one smb:// address for the program, which
// starts it and talks to it through its standard input and output (see reseau.cpp).
#include "copiesmb.h"
#include "identites.h"
#include "protocole.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace {

// Bytes read from standard input that do not yet form a whole line.
QByteArray recu;
bool arrete = false; // asked to stop, or the program went away

void envoyer(const QByteArray& l)
{
    // Loops until every byte is written, since one write may take only part of the buffer.
    for (qsizetype fait = 0; fait < l.size();) {
        const ssize_t n = ::write(1, l.constData() + fait, l.size() - fait);
        if (n < 0 && errno == EINTR)
            continue;
        // SIGPIPE is ignored, so a closed pipe shows up here as a failed write instead of killing
        // the process; the copier then behaves as if told to stop.
        if (n <= 0) {
            arrete = true;
            return;
        }
        fait += n;
    }
}

// The next line from the program; waits for it when `attendre`.
std::optional<QList<QByteArray>> lire(bool attendre)
{
    for (;;) {
        const qsizetype fin = recu.indexOf('\n');
        if (fin >= 0) {
            // A line may carry a password: the bytes it leaves behind are wiped.
            QByteArray ligne = recu.left(fin);
            QByteArray reste = recu.mid(fin + 1);
            effacer(recu);
            recu = reste;
            const QList<QByteArray> m = protocole::mots(ligne);
            effacer(ligne);
            return m;
        }
        pollfd p{0, POLLIN, 0};
        // Without waiting, the timeout is 0, so poll only checks whether input is ready; with
        // waiting, -1 blocks until it is.
        const int n = ::poll(&p, 1, attendre ? -1 : 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing ready on a non-waiting call gives none without setting arrete.
        if (n <= 0)
            return std::nullopt;
        char morceau[1024];
        const ssize_t lu = ::read(0, morceau, sizeof morceau);
        if (lu < 0 && errno == EINTR)
            continue;
        // A read of 0 is end of file: the program has closed its end, and the copier stops.
        if (lu <= 0) {
            arrete = true;
            return std::nullopt;
        }
        recu.append(morceau, lu);
    }
}

// The credentials of an "identite" line; the line's words are wiped.
std::optional<Identite> identite(QList<QByteArray> m)
{
    // Only a four-word line starting with "identite" gives credentials; the words are copied into
    // the Identite before the wipe below.
    std::optional<Identite> id;
    if (m.value(0) == "identite" && m.size() == 4)
        id = Identite{QString::fromUtf8(m[1]), QString::fromUtf8(m[2]), QString::fromUtf8(m[3])};
    for (QByteArray& mot : m)
        effacer(mot);
    return id;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        static const char usage[] = "vitrane-reseau: started by vitrane to copy a file onto a "
                                    "network share, or to check a share's folder\n";
        [[maybe_unused]] const ssize_t n = ::write(2, usage, sizeof usage - 1);
        return 2;
    }
    // It may be handed a password: no core dump may keep it.
    protegermemoire();
    ::signal(SIGPIPE, SIG_IGN);
    const QString url = QString::fromUtf8(argv[2]);

    // The first line is awaited before any work; if it is an identite line, it gives the
    // credentials, and otherwise, or on closed input, there are none.
    std::optional<QList<QByteArray>> premiere = lire(true);
    std::optional<Identite> id = premiere ? identite(std::move(*premiere)) : std::nullopt;
    // The cause, never a sentence: the program words it.
    auto finir = [](const Erreur& e) {
        // The outcome travels in the fin line; the exit status is 0 whatever it says.
        envoyer(
            protocole::ligne({"fin", e.cle(), QByteArray::number(e.errnum), e.detail.toUtf8()}));
        return 0;
    };
    copiesmb::Echange echange;
    // After each progress report, every line already waiting is drained without blocking; only
    // "annuler" counts, and false is returned once a stop is known.
    echange.suivi = [](qint64 fait, qint64 total) {
        envoyer(protocole::ligne({"avance", QByteArray::number(fait), QByteArray::number(total)}));
        while (!arrete)
            if (const auto m = lire(false)) {
                if (m->value(0) == "annuler")
                    arrete = true;
            } else {
                break;
            }
        return !arrete;
    };
    // Blocks until the program answers: "aucune" gives none, "abandon" gives none and sets
    // echange.abandon, and "identite" gives the credentials. Any other line is skipped, and
    // "annuler" or closed input ends with none.
    echange.identite = [&echange](const QString& station,
                                  const QString& partage) -> std::optional<Identite> {
        envoyer(protocole::ligne({"identite?", station.toUtf8(), partage.toUtf8()}));
        while (!arrete) {
            auto m = lire(true);
            if (!m)
                break;
            if (m->value(0) == "annuler")
                arrete = true;
            else if (m->value(0) == "aucune")
                return std::nullopt;
            else if (m->value(0) == "abandon") {
                echange.abandon = true;
                return std::nullopt;
            } else if (m->value(0) == "identite")
                return identite(std::move(*m));
        }
        return std::nullopt;
    };

    echange.remis = [](const QString& nom) { envoyer(protocole::ligne({"remis", nom.toUtf8()})); };
    // Announces readiness, then blocks until "va", the only answer that gives true; "annuler" or
    // closed input gives false.
    echange.pret = [] {
        envoyer(protocole::ligne({"pret"}));
        while (!arrete) {
            const auto m = lire(true);
            if (!m)
                break;
            if (m->value(0) == "va")
                return true;
            if (m->value(0) == "annuler")
                arrete = true;
        }
        return false;
    };

    const QByteArray premier(argv[1]);
    if (premier == "--verifier" || premier.startsWith("--verifier=")) {
        bool nombre = true;
        // mid(11) skips the eleven characters of "--verifier=": "--verifier=4096" gives 4096,
        // while "--verifier=abc" or a negative number gives an error, reported through the fin
        // line.
        const qint64 place = premier == "--verifier" ? 0 : premier.mid(11).toLongLong(&nombre);
        if (!nombre || place < 0)
            return finir(Erreur::de(Cause::ClientIndisponible,
                                    QStringLiteral("demande incorrecte du programme")));
        return finir(copiesmb::verifier(url, id, echange, place));
    }
    // Any other first argument is the local file's path, decoded from the system's file-name
    // encoding.
    return finir(copiesmb::copier(QFile::decodeName(argv[1]), url, id, echange));
}
