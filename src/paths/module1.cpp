#include "module1.h"

#include "codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

enrchemins::enrchemins()
{
    for (QByteArray& c : chemin)
        c = QByteArray(largeur, ' ');
}

void enrchemins::mettre(int i, const QString& texte)
{
    QByteArray octets = codepage::versansi(texte, largeur);
    octets.append(QByteArray(largeur - octets.size(), ' '));
    chemin[i] = octets;
}

QString enrchemins::texte(int i) const
{
    // Only spaces are trimmed, as they are what pads a field.
    const QByteArray& c = chemin[i];
    qsizetype debut = 0, fin = c.size();
    while (debut < fin && c[debut] == ' ')
        ++debut;
    while (fin > debut && c[fin - 1] == ' ')
        --fin;
    return codepage::depuisansi(c.mid(debut, fin - debut));
}

QByteArray enrchemins::octets() const
{
    QByteArray tout;
    tout.reserve(taille);
    for (const QByteArray& c : chemin)
        tout.append(c);
    return tout;
}

void enrchemins::depuis(const QByteArray& octets)
{
    for (int i = 0; i < champs; ++i) {
        QByteArray c = octets.mid(i * largeur, largeur);
        c.append(QByteArray(largeur - c.size(), ' '));
        chemin[i] = c;
    }
}

Module1::Module1(QString dossier)
    : nomfic(QStringLiteral("Vitrane.vtq")), dossier_(std::move(dossier))
{
}

QString Module1::dossiercourant()
{
    const QString dossier = QDir::currentPath();
    char* reel = ::getcwd(nullptr, 0);
    const bool fidele = reel && QFile::encodeName(dossier) == QByteArray(reel);
    std::free(reel);
    return fidele ? dossier : QStringLiteral(".");
}

QString Module1::chemin() const
{
    // Made absolute, "." would go through the current folder's name, which may not be
    // written the way a QString holds it.
    return dossier_ == QLatin1String(".") ? nomfic : QDir(dossier_).absoluteFilePath(nomfic);
}

Erreur Module1::ouvrir(std::int16_t n, bool lecture)
{
    if (n < 1)
        return Erreur::de(Cause::NumeroEnregistrement);
    numfic = 1; // the only file the program opens, and never two at once
    nomfic = QStringLiteral("Vitrane.vtq");
    if (lecture && !creer)
        return fichier_.ouvrir(chemin(), true);
    Erreur e = fichier_.ouvrir(chemin());
    // A file that may be read but not written still shows its lines; the save says why it cannot.
    if (lecture && (e.cause == Cause::AccesRefuse || e.cause == Cause::LectureSeule) &&
        QFileInfo::exists(chemin()))
        e = fichier_.ouvrir(chemin(), true);
    return e;
}

Erreur Module1::ecrirechemins(std::int16_t n, const Lignes& lignes)
{
    if (Erreur e = ouvrir(n, false))
        return e;
    qint64 taille = 0;
    Erreur e = fichier_.longueur(taille);
    if (!e && taille == 0)
        e = fichier_.ecrire(QByteArrayLiteral(" "));
    if (!e) {
        for (int i = 0; i < enrchemins::champs; ++i)
            enr.mettre(i, lignes[i]);
        e = fichier_.ecrire(qint64(n - 1) * enrchemins::taille, enr.octets());
    }
    const Erreur f = fichier_.fermer();
    if (!e && !f)
        connu_ = enr.octets();
    return e ? e : f;
}

Erreur Module1::lirechemins(std::int16_t n, Lignes& lignes)
{
    // A load first closes what is open; whatever that says, the load goes on.
    [[maybe_unused]] const Erreur fermeture = fichier_.fermer();
    if (Erreur e = ouvrir(n, true))
        return e;
    QByteArray octets;
    Erreur e = fichier_.lire(qint64(n - 1) * enrchemins::taille, enrchemins::taille, octets);
    if (!e) {
        enr.depuis(octets);
        for (int i = 0; i < enrchemins::champs; ++i)
            lignes[i] = enr.texte(i);
        connu_ = octets;
    }
    const Erreur f = fichier_.fermer();
    return e ? e : f;
}

bool Module1::modifieailleurs(std::int16_t n)
{
    if (!connu_ || n < 1)
        return false;
    FichierAleatoire f;
    QByteArray octets;
    if (f.ouvrir(chemin(), true) ||
        f.lire(qint64(n - 1) * enrchemins::taille, enrchemins::taille, octets))
        return false;
    [[maybe_unused]] const Erreur fermeture = f.fermer();
    return octets != *connu_;
}
