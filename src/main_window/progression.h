#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QList>

class Bilan;
class SessionCopie;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// Shown while the copies run, once they have lasted a moment: how far the whole copy has
// gone, which stations are being copied to, and a way to stop. It learns of the copy by
// its signals and redraws at most ten times a second.
class Progression : public QDialog {
    Q_OBJECT
public:
    Progression(SessionCopie& session, QWidget* parent);

    QPushButton* annuler = nullptr;
    QLabel* encours = nullptr;
    QProgressBar* barre = nullptr;

    // Shows the window now, whatever the time elapsed: a question is about to open over it.
    void montrer();
    void actualiser();

protected:
    void reject() override;

private:
    SessionCopie& session_;
    Bilan& bilan_;
    QLabel* entete_ = nullptr;
    QLabel* ensemble_ = nullptr;
    QTimer* minuteur_ = nullptr;
    QElapsedTimer depuis_;
};
