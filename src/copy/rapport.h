#pragma once

#include "cause.h"
#include "copiedossier.h"

#include <QList>
#include <QString>
#include <QStringList>

struct Tache;

// What became of one file on one line.
struct LigneRapport {
    int poste = 0; // 1 to 10
    QString fichier;
    QString destination;
    bool reussi = false;
    QString resultat; // "copié", or the reason in plain words
    // Copied, but not where the line seems to say: the user should look.
    bool avertissement = false;
    // Failed because its station could not be reached: switching it on may help.
    bool eteinte = false;

    // For a folder: each thing in it that was not copied, and why, one a line.
    QStringList details = {};
    // The row of a folder.
    bool dossier = false;
    // Copied under another name than the line seems to say.
    bool renomme = false;
    // A folder of which some files were copied, not all.
    bool partiel = false;
    // The destination already held the very file (every file, for a folder): nothing
    // was sent. A success.
    bool ajour = false;
    // A collection that found nothing matching on the line: a success, said apart; and
    // the folder of this computer that it brought the line's files back into.
    bool rien = false;
    QString ou = {};
    // For a script: the cause's key when it failed; the files copied and the bytes sent;
    // how long the copy took, in milliseconds (-1 when not measured).
    QByteArray cle = {};
    int fichiers = 0;
    int ajoures = 0; // a folder's files already there as they are, not sent
    qint64 octets = 0;
    qint64 duree = -1;

    // `remis`: old files a killed copy had left aside, put back in the line's folder.
    // `sansdate`: the destination did not keep the dates of what was copied.
    // `ajour`: the destination already held the file, and nothing was sent.
    static LigneRapport de(const Tache& tache, const Erreur& resultat,
                           const QStringList& remis = {}, bool sansdate = false,
                           bool ajour = false);
    // Where a folder's row sends its reader for the things of `details`: the window shows
    // them in the row's bubble; the command line, which shows them only when asked, says
    // how to ask instead.
    static QString voirdetail();
    // The result, then for a folder what of it was not copied, one a line, the first
    // `maximum` of them.
    QString infobulle(int maximum = 40) const;
    // A folder's row: what it holds that was copied, the first failure, the full list in
    // `details`.
    static LigneRapport dedossier(const Tache& tache, const Erreur& resultat,
                                  const copie::ResultatDossier& dossier,
                                  const QStringList& remis = {}, bool sansdate = false);
    // A collection's row: what was brought back from the line, or why not.
    static LigneRapport deramassage(const Tache& tache, const Erreur& resultat,
                                    const copie::ResultatDossier& dossier);
};

struct RapportCopie {
    QList<LigneRapport> lignes;
    // A collection's report, and the folder it brings the work back into.
    bool ramassage = false;
    QString vers = {};

    int reussis() const;
    int echecs() const { return static_cast<int>(lignes.size()) - reussis(); }
    // Every copy made, and none that the user should look at.
    bool complet() const;
    // Some lines failed because their station could not be reached.
    bool eteintes() const;
    // Whether a line that succeeded sent nothing, or not every file of its folder: its
    // station already held them.
    static bool ajour(const LigneRapport& l) { return l.reussi && (l.ajour || l.ajoures > 0); }
    // Some lines are so.
    bool ajours() const;
    QString resume() const;
    // What the report window says first: what could not be copied everywhere, or what
    // the user should look at.
    QString titre() const;
};

// What is said of old files put back in place, to follow a line's result; empty if none.
QString remarqueremis(const QStringList& remis);

// What a copy says of a source it refuses before copying anything; `conseil` ends it with
// what the user can do (in the window: choose it again with "Ouvrir...").
QString messagesource(const QString& source, const Erreur& e, const QString& conseil = {});

// What a copy says of two sources whose names differ only by case, refused before copying
// anything because a line's station folds case; `conseil` ends it as for messagesource.
QString messagecasse(const QStringList& noms, const QString& conseil = {});
