#pragma once

#include <QList>
#include <QObject>

class CopieTous;

// Where a copy stands, learnt from its signals: each task's phase and bytes, and the
// whole, for whatever shows it (a window, a terminal line).
class Bilan : public QObject {
    Q_OBJECT
public:
    struct Etat {
        enum Phase { Attente, EnCours, Finie } phase = Attente;
        qint64 fait = 0;
        qint64 total = -1; // unknown until the copy tells it
        // A folder's files done, and all it holds (unknown, or not a folder: -1).
        int faits = 0;
        int fichiers = -1;
    };
    struct Somme {
        int finies = 0;
        int taches = 0;
        qint64 fait = 0;  // the bytes moved, an ended copy counting whole
        qint64 total = 0; // the bytes of every copy
        int faits = 0;    // the files of folders done, an ended copy counting whole
        int fichiers = 0; // the files of every folder's copy known so far
    };

    explicit Bilan(CopieTous& copie, QObject* parent = nullptr);

    // "1 copie terminée sur 4", "2 copies terminées sur 4": none and one agree alike.
    static QString terminees(int finies, int taches);

    const QList<Etat>& etats() const { return etats_; }
    // Copies of one source weigh its size; one whose size is not known yet weighs that of
    // another copy of the same source.
    Somme somme() const;
    // Something changed since the last call.
    bool change();

private:
    CopieTous& copie_;
    QList<Etat> etats_;
    bool change_ = true;
};
