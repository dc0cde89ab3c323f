/*
 * Builds the program's fixed French messages and titles from string pieces, each call returning a
 * new QString. Line ends are mostly lfcr, with crlf after the About text's contact and
 * organisation lines. apropos overlays the school's own lines, read by lignesecole from a small
 * key = value file, on built-in defaults. francais is a separate pass over a finished text that
 * puts no-break spaces around French punctuation.
 */
#include "textes.h"

#include "copy/invisibles.h"

#include <QFile>
#include <QHash>

namespace textes {
namespace {
// Newline then carriage return, the reverse of crlf below; both serve as line ends.
const QString lfcr = QStringLiteral("\n\r");
const QString crlf = QStringLiteral("\r\n");
} // namespace

QString francais(const QString& texte)
{
    QString t = texte;
    const QChar insecable(0x00a0);
    // One pass: only the single space touching a mark changes, so "Note  :" keeps its first space
    // and turns the second, at index 5, into U+00A0.
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        const bool avant = c == QLatin1Char(':') || c == QLatin1Char(';') ||
                           c == QLatin1Char('!') || c == QLatin1Char('?') || c == QChar(0x00bb);
        // A mark at index 0 has nothing before it, hence i > 0.
        if (avant && i > 0 && t[i - 1] == QLatin1Char(' '))
            t[i - 1] = insecable;
        if (c == QChar(0x00ab) && i + 1 < t.size() && t[i + 1] == QLatin1Char(' '))
            t[i + 1] = insecable;
    }
    return t;
}

QString titreprogramme()
{
    return QStringLiteral("Vitrane");
}

QString posteexemple()
{
    return QStringLiteral("poste1");
}

QString aide()
{
    QString t;
    t += QStringLiteral("Rien de compliqué :") + lfcr + lfcr;
    t += QStringLiteral("Avant tout: Cliquez sur menu - Paramètres afin d'inscrire sur chaque "
                        "ligne blanche, ") +
         lfcr;
    t += QStringLiteral("le chemin sur le réseau de chaque répertoire à atteindre.") + lfcr + lfcr;
    t += QStringLiteral("1- Choisissez le fichier qui va être copié.") + lfcr;
    t += QStringLiteral("2- Allumez les PC concernés. Copiez ce fichier.") + lfcr + lfcr;
    t += QStringLiteral("Après tout : C'est terminé, quittez.") + lfcr;
    // A rule of 60 underscores between the steps and the remark.
    t += QString(60, QLatin1Char('_')) + lfcr;
    t += QStringLiteral("Remarque :") + lfcr + lfcr;
    t += QStringLiteral("Les chemins sont une fois pour toute sauvegardés dans un fichier nommé:") +
         lfcr;
    t += QString(21, QLatin1Char(' ')) + QStringLiteral("Vitrane.vtq") + lfcr;
    t += QStringLiteral("(mais à tout moment modifiable en changeant les chemins du menu : "
                        "Paramètrages.") +
         lfcr + lfcr;
    t += QStringLiteral("PS : Vous pouvez utiliser ce programme pour copier n'importe quel "
                        "fichier, pas uniquement pour GARVEL.");
    return t;
}

QString titreaide()
{
    return QStringLiteral(" Au secours ! ");
}

QString remarquechemins()
{
    const QString marge(12, QLatin1Char(' '));
    QString t;
    t += QStringLiteral("Indiquez sur les lignes l'adresse du répertoire GARVEL ") +
         QStringLiteral("pour chaque poste du réseau.") + lfcr + lfcr;
    t += QString(31, QLatin1Char(' ')) + QStringLiteral("EXEMPLES :") + lfcr + lfcr;
    t += QStringLiteral("1 -  Pour un répertoire sur le même disque que celui où a été tapé le "
                        "texte:") +
         lfcr;
    t += marge + QStringLiteral("c:\\educatif\\garvel\\") + lfcr + lfcr;
    t += QStringLiteral("2 -  Pour un répertoire sur un autre poste du réseau (ici le poste : ") +
         posteexemple() + QStringLiteral(") :") + lfcr;
    // Two escaped backslashes give the UNC prefix; posteexemple supplies the name here and in the
    // sentence above, so both agree.
    t += marge + QStringLiteral("\\\\") + posteexemple() +
         QStringLiteral("\\c\\educatif\\garvel\\") + lfcr;
    return t;
}

QString titreremarquechemins()
{
    return QStringLiteral(" Remarque ");
}

QString fichierapropos()
{
    return QStringLiteral("/etc/vitrane/apropos.conf");
}

namespace {

// The school's lines: "key = value", one a line, UTF-8; "#" starts a comment. A file that
// is missing, unreadable or oversized changes nothing; a control character in a value
// (a line break would change the text's shape) is left out.
QHash<QString, QString> lignesecole(const QString& fichier)
{
    QHash<QString, QString> lignes;
    QFile f(fichier);
    // A file over 16 KiB is refused whole rather than cut, and the read below is capped at the
    // same size.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 16 * 1024)
        return lignes;
    // Split on '\n' only; a '\r' left at a line's end goes with trimmed().
    for (const QByteArray& brute : f.read(16 * 1024).split('\n')) {
        const QString ligne = QString::fromUtf8(brute).trimmed();
        const qsizetype egal = ligne.indexOf(QLatin1Char('='));
        // The split is at the first '=', so a value may itself hold '='.
        if (ligne.startsWith(QLatin1Char('#')) || egal < 0)
            continue;
        QString valeur;
        for (const QChar c : ligne.mid(egal + 1).trimmed())
            if (!invisibles::controle(c))
                valeur += c;
        // A value empty once control characters are dropped keeps the default; keys are
        // lowercased, so "Contact" matches "contact", and a later duplicate replaces an earlier
        // one.
        if (!valeur.isEmpty())
            lignes.insert(ligne.left(egal).trimmed().toLower(), valeur);
    }
    return lignes;
}

} // namespace

QString apropos(const QString& fichier)
{
    const QHash<QString, QString> ecole = lignesecole(fichier);
    auto ligne = [&](const char* cle, const QString& defaut) {
        // The key is looked up as given, already lowercase, falling back to the built-in text.
        return ecole.value(QString::fromLatin1(cle), defaut);
    };
    QString t;
    t += titreprogramme() + QStringLiteral(" (sur windows 95)") + lfcr + lfcr;
    t += ligne("appel",
               QStringLiteral("En cas de problème, appelez l'animateur du réseau de l'école.")) +
         lfcr;
    t += ligne("contact", QStringLiteral("Contact : reseau@ecole.example")) + crlf;
    t += ligne("organisation", QStringLiteral("Diffusé par le service réseau de l'école")) + crlf +
         crlf;
    // The last line has no line end.
    t += ligne("date", QStringLiteral("Décembre 2026"));
    return t;
}

QString titreapropos()
{
    return QStringLiteral(" Remarque ");
}

} // namespace textes
