#pragma once

#include "wake/reveil.h"

#include <QDialog>

class SessionCopie;
class QLabel;
class QPushButton;
class QTreeWidget;

// While the stations that could not be reached are switched on: each one, what becomes of
// it, the seconds it has taken; "Annuler" stops waiting at once. Each station is copied to
// as soon as it answers; the report comes back once every one has answered or been
// given up.
class FenetreReveil : public QDialog {
    Q_OBJECT
public:
    FenetreReveil(SessionCopie& session, QWidget* parent);

    QTreeWidget* liste = nullptr;
    QPushButton* annuler = nullptr;

    void actualiser();
    // The waiting is over: true if a station did not answer, whose line the user should
    // read before the report.
    bool arreter();

signals:
    // Closed by the user once the waiting was over.
    void lue();

protected:
    void reject() override;

private:
    SessionCopie& session_;
    QLabel* entete_ = nullptr;
    QList<Reveil::Poste> postes_; // as last told: they outlive the waiting
    bool arrete_ = false;
};
