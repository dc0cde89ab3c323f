#pragma once

#include <QList>
#include <QObject>

class CopieTous;
class QTimer;

// How far the copy has gone, on one terminal line rewritten in place at most ten times
// a second: the copies ended and the bytes moved, out of all.
class Avancement : public QObject {
    Q_OBJECT
public:
    // `fd` is a terminal; the line is drawn only there.
    Avancement(CopieTous& copie, int fd, QObject* parent = nullptr);
    ~Avancement() override;

    // Clears the line, for what is written next; it is drawn again at the next change.
    void effacer();

private:
    struct Etat {
        enum Phase { Attente, EnCours, Finie } phase = Attente;
        qint64 fait = 0;
        qint64 total = -1; // unknown until the copy tells it
    };

    QString texte() const;
    void dessiner();
    void ecrire(const QByteArray& octets);

    CopieTous& copie_;
    const int fd_;
    QList<Etat> etats_;
    QTimer* minuteur_ = nullptr;
    QString affiche_;
    qsizetype largeur_ = 0; // the characters on the line now
    bool sale_ = true;
};
