/*
 * Runs a collection. Each pattern is checked first. For each local line, its folder is opened and
 * scanned once to see whether anything matches. Only then does the line get a new folder of its
 * own under the collection folder, and copierarbre copies the matching names into it. Matching
 * follows the case rule of the station's filesystem, read from the open folder. Names are compared
 * as the system's bytes through QFile::encodeName. A source that changed while it was read is
 * reported under the collection's own cause.
 */
#include "ramassage.h"

#include "copiefichier.h"
#include "fd.h"
#include "invisibles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ramassage {

QString refusmotif(const QString& motif)
{
    if (motif.isEmpty())
        return QStringLiteral("un motif vide ne désigne rien");
    for (QChar c : motif)
        if (invisibles::controle(c))
            return QStringLiteral("« %1 » contient un caractère de contrôle")
                .arg(invisibles::apparent(motif));
    // The station's folder is the only place looked at: nothing above it, nothing named
    // by a path.
    if (motif.contains(QLatin1Char('/')) || motif.contains(QLatin1Char('\\')))
        return QStringLiteral("« %1 » contient « / » ou « \\ » : un motif désigne des noms "
                              "du dossier du poste, pas un chemin")
            .arg(motif);
    // A pattern "." or ".." would name the station's folder itself or its parent rather than
    // something in it.
    if (motif == QLatin1String(".") || motif == QLatin1String(".."))
        return QStringLiteral("« %1 » sortirait du dossier du poste").arg(motif);
    return {};
}

bool correspond(const QByteArray& nom, const QStringList& motifs, bool plie)
{
    // These names are dropped before any pattern is tried, so even "*" cannot take the copies' own
    // temporary or old files.
    if (nom == "." || nom == ".." || copie::temporaire(nom) || copie::ancien(nom))
        return false;
    // A hidden name is taken only by a pattern that says so, as a shell does.
    const int options = FNM_PERIOD | (plie ? FNM_CASEFOLD : 0);
    for (const QString& m : motifs)
        if (::fnmatch(QFile::encodeName(m).constData(), nom.constData(), options) == 0)
            return true;
    return false;
}

QString dossierpardefaut(const QDateTime& quand)
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // With no documents folder known, the collection lands in the home folder.
    if (documents.isEmpty())
        documents = QDir::homePath();
    // The quoted h is written as a literal letter between the hours and the minutes.
    return documents + QStringLiteral("/Ramassage ") +
           quand.toString(QStringLiteral("yyyy-MM-dd HH'h'mm"));
}

namespace {

// A name this system takes as one folder's: no separator, no control character, not
// hidden, not too long.
QString sur(QString nom)
{
    for (QChar& c : nom)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || invisibles::controle(c))
            c = QLatin1Char('_');
    // Leading dots are stripped so the folder is not hidden; a name of dots only ends empty and
    // becomes "poste".
    while (nom.startsWith(QLatin1Char('.')))
        nom.remove(0, 1);
    // Chops one character at a time until the encoded name fits in 200 bytes; an accented letter
    // costs two bytes there.
    while (QFile::encodeName(nom).size() > 200)
        nom.chop(1);
    return nom.isEmpty() ? QStringLiteral("poste") : nom;
}

} // namespace

QString nomligne(int ligne, const QString& texte, const QStringList& pris)
{
    const Destination d = destination(texte, {});
    QString nom;
    if (d.voie == Destination::Reseau) {
        nom = sur(d.chemin.mid(6).section(QLatin1Char('/'), 0, 0));
    } else {
        QString t = texte.trimmed();
        while (t.endsWith(QLatin1Char('/')) || t.endsWith(QLatin1Char('\\')))
            t.chop(1);
        // Either separator ends a segment: "/mnt/p1/" at index 2 becomes "p1", then "p1 (ligne
        // 3)".
        const QString dernier = t.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
        nom = sur(dernier) + QStringLiteral(" (ligne %1)").arg(ligne + 1);
    }
    // Compared without case, so two lines whose names differ only by case cannot share one folder.
    if (pris.contains(nom, Qt::CaseInsensitive))
        nom += QStringLiteral(" (ligne %1)").arg(ligne + 1);
    return nom;
}

Lieu lieu(const Destination& d)
{
    // "/mnt/p1" splits into "/mnt/" and the prefix "p1"; "/mnt/p1/" splits into "/mnt/p1/" and an
    // empty prefix.
    const qsizetype barre = d.chemin.lastIndexOf(QLatin1Char('/'));
    return {d.chemin.left(barre + 1), d.chemin.mid(barre + 1)};
}

Erreur creerneuf(int parent, const QByteArray& nom, QByteArray& fait)
{
    // Tries at most 999 names: "srv" existing gives "srv (2)". Any error other than EEXIST stops
    // at once.
    for (int n = 1; n < 1000; ++n) {
        fait = n == 1 ? nom : nom + " (" + QByteArray::number(n) + ')';
        if (::mkdirat(parent, fait.constData(), 0777) == 0)
            return {};
        if (errno != EEXIST)
            return Erreur::systeme(errno);
    }
    return Erreur::systeme(EEXIST);
}

Erreur dossierneuf(const QString& vers, const QString& nom, Fd& parent, QString& ou, Fd& ici)
{
    // Uses errno if mkpath left one set, and EACCES otherwise.
    if (!QDir().mkpath(vers))
        return Erreur::systeme(errno ? errno : EACCES);
    // The parent stays open, so the new folder is made and then opened relative to one and the
    // same directory.
    parent.reset(::open(QFile::encodeName(vers).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0)
        return Erreur::systeme(errno);
    QByteArray fait;
    if (Erreur e = creerneuf(parent.get(), QFile::encodeName(nom), fait))
        return e;
    ou = QDir(vers).filePath(QFile::decodeName(fait));
    ici.reset(
        ::openat(parent.get(), fait.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return ici.get() < 0 ? Erreur::systeme(errno) : Erreur{};
}

void renommerchangements(copie::ResultatDossier& resultat, Erreur& premiere)
{
    for (copie::ResultatDossier::Element& e : resultat.echecs)
        if (e.erreur.cause == Cause::SourceChangee)
            e.erreur = Erreur::de(Cause::ModifieRamassage);
    if (premiere.cause == Cause::SourceChangee)
        premiere = Erreur::de(Cause::ModifieRamassage);
}

Erreur ramasser(const Destination& d, const QStringList& motifs, const QString& vers,
                const QString& nom, const Conduite& conduite, copie::ResultatDossier& resultat)
{
    resultat = {};
    const Lieu l = lieu(d);
    QStringList complets;
    for (const QString& m : motifs)
        complets << l.prefixe + m;
    // The line's own folders are followed, links or not, as a copy follows them; inside,
    // nothing is.
    Fd station(::open(QFile::encodeName(l.dossier).constData(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (station.get() < 0)
        return errno == ENOENT ? Erreur::de(Cause::DossierIntrouvable) : Erreur::systeme(errno);
    struct stat st {};
    // The station folder's stat is handed to ciblelocale below.
    if (::fstat(station.get(), &st) != 0)
        return Erreur::systeme(errno);
    const bool plie = plielacasse(station.get());
    // Each pattern is glued to the line's prefix, so for "/mnt/p1" the pattern "*.odt" matches
    // "p1*.odt" in "/mnt/".
    const copie::Retenir retenir = [&complets, plie](const QByteArray& n) {
        return correspond(n, complets, plie);
    };
    // Nothing matches: no folder is made for the line.
    {
        // fdopendir takes over a duplicate, which closedir will close, so the station descriptor
        // stays open for copierarbre; released only once fdopendir has it.
        Fd copie(::fcntl(station.get(), F_DUPFD_CLOEXEC, 0));
        DIR* dir = copie.get() >= 0 ? ::fdopendir(copie.get()) : nullptr;
        if (!dir)
            return Erreur::systeme(errno);
        copie.release();
        bool trouve = false;
        // Stops at the first match. If none is found, the resultat emptied at the top is returned
        // with no error.
        while (const dirent* e = ::readdir(dir))
            if ((trouve = retenir(QByteArray(e->d_name))))
                break;
        ::closedir(dir);
        if (!trouve)
            return {};
    }
    Fd parent, ici;
    QString ou;
    if (Erreur e = dossierneuf(vers, nom, parent, ou, ici))
        return e;
    // The folder's name as made, perhaps "nom (2)", is what copierarbre writes into the parent.
    const QByteArray fait = QFile::encodeName(QFileInfo(ou).fileName());
    // The folder is new: nothing in it to compare with, nothing to replace.
    Conduite c = conduite;
    c.toujours = true;
    const std::unique_ptr<copie::Cible> cible = copie::ciblelocale(parent.get(), st);
    Erreur e = copie::copierarbre(station.get(), fait, *cible, c, resultat, {}, retenir);
    resultat.ou = ou;
    // Applied after the copy, to both the per-item failures and the first error returned.
    renommerchangements(resultat, e);
    return e;
}

} // namespace ramassage
