#pragma once

#include <QList>
#include <QObject>

class Bilan;
class SessionCopie;
class QTimer;

// How far the copy has gone, on one terminal line rewritten in place at most ten times
// a second: the copies ended and the bytes moved, out of all.
class Avancement : public QObject {
    Q_OBJECT
public:
    // `fd` is a terminal; the line is drawn only there.
    Avancement(SessionCopie& session, int fd, QObject* parent = nullptr);
    ~Avancement() override;

    // Clears the line, for what is written next; it is drawn again at the next change.
    void effacer();

private:
    QString texte() const;
    void dessiner();

    SessionCopie& session_;
    const int fd_;
    Bilan& bilan_;
    QTimer* minuteur_ = nullptr;
    QString affiche_;
    qsizetype largeur_ = 0; // the characters on the line now
};
