#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

// The real program run as a keeper runs it from a shell without a display: no DISPLAY,
// WAYLAND_DISPLAY nor QT_QPA_PLATFORM, and no controlling terminal, so that nothing can
// be asked of whoever runs the tests.

struct Execution {
    int statut = -1;
    QByteArray sortie;
    QByteArray erreur;
    bool fini = false; // ended by itself in time
};

// The environment the program is started with.
QProcessEnvironment environnementsansecran();

// Runs `programme` with `arguments` in `dossier`; `pendant` is called once it has started,
// with its process id, while its output is read. A run that outlasts `delai` is killed.
// `env`: the environment, by default environnementsansecran().
Execution lancer(const QString& programme, const QStringList& arguments, const QString& dossier,
                 const std::function<void(qint64 pid)>& pendant = {}, int delai = 120000,
                 const QProcessEnvironment& env = environnementsansecran());

// Runs the program on a pseudo-terminal of its own, through lignedecommande_terminal.py:
// `conduite` holds that script's options (answers to the prompts, an interruption),
// `arguments` the program's. `sortie` is what the terminal showed, `statut` the program's.
// `env`: the environment, by default environnementsansecran().
Execution surterminal(const QStringList& conduite, const QStringList& arguments,
                      const QString& dossier,
                      const QProcessEnvironment& env = environnementsansecran());

// A folder of French locales in ISO-8859-1 and ISO-8859-15, for LOCPATH: a terminal of
// one byte per accent, as some schools' old machines still have. Made once per run.
QString localeslatines();

// Writes the parameter file of `dossier` with these lines (the others blank).
void ecrirevtq(const QString& dossier, const QStringList& lignes);

// An account file in the format of smbclient -A, with these permission bits.
void ecrirecompte(const QString& chemin, const QByteArray& contenu, int mode);

// The lines of a program's output, without their end of line.
QStringList lignesde(const QByteArray& sortie);
