/*
 * Turns a system errno into the error a user is shown: a run-time error number, a French
 * description for a message box and a short reason for a copy report. Known codes come from a
 * fixed table searched in order, and any other code gets number 75 with a text built from the C
 * library's message. autre builds an error that has no system code behind it.
 */
#include "erreurs.h"

#include <cerrno>
#include <cstring>

Erreur Erreur::systeme(int errnum)
{
    // One row of the table: the errno it answers, the run-time number, the description and the
    // copy report's reason.
    struct Ligne {
        int errnum;
        int numero;
        const char* description;
        const char* raison;
    };
    // The numbers are those the old run-time gave for the same failure, so a keeper
    // who knows them recognises them.
    static const Ligne lignes[] = {
        {ENOENT, 76, "Chemin d'accès introuvable", "dossier introuvable"},
        {ENOTDIR, 76, "Chemin d'accès introuvable (un élément du chemin n'est pas un dossier)",
         "dossier introuvable (un élément du chemin n'est pas un dossier)"},
        {EISDIR, 75, "Erreur d'accès au chemin ou au fichier (c'est un dossier)",
         "la destination est un dossier"},
        {EACCES, 70, "Permission refusée", "accès refusé"},
        {EPERM, 70, "Permission refusée", "accès refusé"},
        {EROFS, 70, "Permission refusée (support en lecture seule)",
         "accès refusé (support en lecture seule)"},
        {ENOSPC, 61, "Disque plein", "disque plein"},
        {EDQUOT, 61, "Disque plein (quota dépassé)", "disque plein (quota dépassé)"},
        {EFBIG, 61, "Disque plein (fichier trop grand)", "fichier trop grand pour la destination"},
        {ETXTBSY, 70, "Permission refusée (fichier en cours d'utilisation)",
         "fichier en cours d'utilisation"},
        {EBUSY, 70, "Permission refusée (fichier en cours d'utilisation)",
         "fichier en cours d'utilisation"},
        {ENAMETOOLONG, 75, "Erreur d'accès au chemin ou au fichier (nom trop long)",
         "nom trop long"},
        {ELOOP, 75, "Erreur d'accès au chemin ou au fichier (trop de liens)", "trop de liens"},
        {EIO, 57, "Erreur d'entrée/sortie sur le périphérique", "erreur d'entrée/sortie"},
        {ENXIO, 68, "Périphérique non disponible", "périphérique non disponible"},
        {ENODEV, 68, "Périphérique non disponible", "périphérique non disponible"},
        {EHOSTDOWN, 68, "Périphérique non disponible (station éteinte)", "station injoignable"},
        {EHOSTUNREACH, 68, "Périphérique non disponible (station injoignable)",
         "station injoignable"},
        {ENETUNREACH, 68, "Périphérique non disponible (réseau injoignable)",
         "station injoignable"},
        {ECONNREFUSED, 68, "Périphérique non disponible (connexion refusée)",
         "station injoignable"},
        {ECONNRESET, 68, "Périphérique non disponible (connexion interrompue)",
         "station injoignable"},
        {ETIMEDOUT, 68, "Périphérique non disponible (délai dépassé)", "délai dépassé"},
        {EMFILE, 67, "Trop de fichiers", "trop de fichiers ouverts"},
        {ENFILE, 67, "Trop de fichiers", "trop de fichiers ouverts"},
        {EXDEV, 74, "Impossible de renommer avec un lecteur différent",
         "impossible de renommer vers un autre disque"},
    };
    // The first row with the same errno wins; several errnos share a number and texts, e.g. EACCES
    // and EPERM both give 70 with "accès refusé".
    for (const Ligne& l : lignes)
        if (l.errnum == errnum)
            return {errnum, l.numero, QString::fromUtf8(l.description),
                    QString::fromUtf8(l.raison)};
    // An unknown code, e.g. 999, gives "erreur système 999 (…)" with strerror's text as the
    // reason, and the same text after the generic prefix as the description; numero is 75, so
    // echec() is true.
    const QString texte = QStringLiteral("erreur système %1 (%2)")
                              .arg(errnum)
                              .arg(QString::fromLocal8Bit(std::strerror(errnum)));
    return {errnum, 75, QStringLiteral("Erreur d'accès au chemin ou au fichier : ") + texte, texte};
}

Erreur Erreur::autre(int numero, const QString& description, const QString& raison)
{
    // errnum stays 0 because no system code lies behind the failure; a numero of 0 would make
    // echec() false.
    return {0, numero, description, raison};
}
