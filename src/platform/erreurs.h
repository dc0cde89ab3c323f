#pragma once

#include <QString>

// A failure of the file system, told the way the program tells it to a user:
// a run-time error number and its French description, plus the short reason
// used in a copy report.
struct Erreur {
    int errnum = 0; // the system's code (errno), 0 when there is none
    int numero = 0; // the run-time error number shown to the user
    QString description;
    QString raison;

    bool echec() const { return numero != 0; }
    explicit operator bool() const { return echec(); }

    static Erreur systeme(int errnum);
    static Erreur autre(int numero, const QString& description, const QString& raison);
};
