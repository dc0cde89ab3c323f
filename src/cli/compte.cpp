/*
 * Reads and checks an account file for shares. The file is opened without blocking and must be a
 * regular file owned by the effective user, with no group or other permission bits and at most 64
 * KiB. It is then parsed line by line into user, password and domain. Every buffer that held its
 * content is wiped once parsed, and each refusal returns an empty optional with a French sentence
 * naming the file.
 */
#include "compte.h"

#include "copy/cause.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace compte {
namespace {

// Far more than an account takes; a file that size is not one.
constexpr qint64 taillemax = 64 * 1024;

// Closes the descriptor on every return, the refusals included.
struct Descripteur {
    int fd = -1;
    ~Descripteur()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<Identite> lire(const QString& chemin, QString& erreur)
{
    const QString nom = QStringLiteral("Le fichier d'identification « %1 »").arg(chemin);
    // Sets the message and yields nullopt, so each check ends with a single return of it.
    auto refus = [&](const QString& pourquoi) {
        erreur = nom + QLatin1Char(' ') + pourquoi;
        return std::nullopt;
    };
    // What is read may be a password.
    protegermemoire();
    Descripteur f;
    // Without blocking: a pipe of that name would otherwise hold the program.
    f.fd =
        ::open(QFile::encodeName(chemin).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (f.fd < 0)
        return refus(
            QStringLiteral("ne peut pas être lu : %1.").arg(Erreur::systeme(errno).description()));
    struct stat st {};
    if (::fstat(f.fd, &st) != 0)
        return refus(
            QStringLiteral("ne peut pas être lu : %1.").arg(Erreur::systeme(errno).description()));
    if (!S_ISREG(st.st_mode))
        return refus(QStringLiteral("n'est pas un fichier ordinaire."));
    // Compared with the effective user, whose rights are the ones used to open the file.
    if (st.st_uid != ::geteuid())
        return refus(QStringLiteral("appartient à un autre utilisateur : il est refusé."));
    // Any group or other bit refuses it; the mode is shown as four octal digits, 0644 for a file
    // everyone may read.
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        return refus(QStringLiteral("est ouvert à d'autres que son propriétaire (mode %1) : il "
                                    "est refusé.\nRendez-le lisible par vous seul : chmod 600 %2")
                         .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
                         .arg(chemin));
    // fstat's size is checked first, and the read loop checks again because the file may grow
    // while it is read.
    if (st.st_size > taillemax)
        return refus(QStringLiteral("est trop grand pour un fichier d'identification."));

    QByteArray contenu;
    for (;;) {
        char octets[4096];
        const ssize_t n = ::read(f.fd, octets, sizeof octets);
        // A read broken by a signal is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refus(QStringLiteral("ne peut pas être lu : %1.")
                             .arg(Erreur::systeme(errno).description()));
        if (n == 0)
            break;
        contenu.append(octets, n);
        if (contenu.size() > taillemax)
            return refus(QStringLiteral("est trop grand pour un fichier d'identification."));
    }

    // Read as smbclient -A reads it: keys in any case, spaces inside them ignored, the value
    // from after "=" less the spaces and tabs that start it; its end is kept as it stands.
    std::optional<QString> utilisateur, motdepasse, domaine;
    // The joined content is wiped right after the split; the lines hold copies of it, and
    // effacertout wipes them on every exit from here on.
    QList<QByteArray> lignes = contenu.split('\n');
    effacer(contenu);
    auto effacertout = [&] {
        for (QByteArray& l : lignes)
            effacer(l);
    };
    for (int i = 0; i < lignes.size(); ++i) {
        QByteArray& octets = lignes[i];
        if (octets.endsWith('\r'))
            octets.chop(1);
        const QString ligne = QString::fromUtf8(octets);
        if (ligne.trimmed().isEmpty() || ligne.trimmed().startsWith(QLatin1Char('#')))
            continue;
        // With no "=", indexOf gives -1: left(-1) takes the whole line as the key and mid(0) the
        // whole line as the value, and the line is then refused below.
        const qsizetype egal = ligne.indexOf(QLatin1Char('='));
        QString cle = ligne.left(egal).toLower();
        cle.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
        QString valeur = ligne.mid(egal + 1);
        qsizetype debut = 0;
        // Only leading spaces and tabs go: "password =  a b " keeps "a b " with its trailing
        // space.
        while (debut < valeur.size() &&
               (valeur[debut] == QLatin1Char(' ') || valeur[debut] == QLatin1Char('\t')))
            ++debut;
        valeur.remove(0, debut);
        std::optional<QString>* champ =
            cle == QLatin1String("username")                                      ? &utilisateur
            : cle == QLatin1String("password")                                    ? &motdepasse
            : cle == QLatin1String("domain") || cle == QLatin1String("workgroup") ? &domaine
                                                                                  : nullptr;
        if (egal < 0 || !champ) {
            effacertout();
            return refus(QStringLiteral("ne se lit pas, ligne %1 : « username », « password » "
                                        "ou « domain » suivi de « = » était attendu.")
                             .arg(i + 1));
        }
        // A field already set means the key came twice, for example "User Name" and "USERNAME",
        // which both become "username".
        if (*champ) {
            effacertout();
            return refus(QStringLiteral("donne deux fois « %1 » (ligne %2).").arg(cle).arg(i + 1));
        }
        *champ = valeur;
    }
    effacertout();
    // "user%password", as smbclient's -U and -A take it: split at the first "%".
    if (utilisateur && utilisateur->contains(QLatin1Char('%'))) {
        const qsizetype pourcent = utilisateur->indexOf(QLatin1Char('%'));
        if (motdepasse) {
            effacer(*utilisateur);
            effacer(*motdepasse);
            return refus(QStringLiteral("donne deux fois le mot de passe : après « % » dans "
                                        "« username », et dans « password »."));
        }
        motdepasse = utilisateur->mid(pourcent + 1);
        QString seul = utilisateur->left(pourcent);
        effacer(*utilisateur);
        utilisateur = seul;
    }
    // An empty user is refused, but "password =" with nothing after it gives an accepted empty
    // password.
    if (!utilisateur || utilisateur->isEmpty())
        return refus(QStringLiteral("ne donne pas d'utilisateur (« username = ... »)."));
    if (!motdepasse)
        return refus(QStringLiteral("ne donne pas de mot de passe (« password = ... »)."));
    // An absent domain becomes an empty string.
    return Identite{domaine.value_or(QString()), *utilisateur, *motdepasse};
}

} // namespace compte
