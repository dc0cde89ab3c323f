#pragma once

#include <QDialog>

class CopieTous;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// Shown while the copies run: which stations are being copied to, how far, and a way
// to stop.
class Progression : public QDialog {
    Q_OBJECT
public:
    Progression(CopieTous& copie, QWidget* parent);

    QPushButton* annuler = nullptr;
    QLabel* encours = nullptr;
    QProgressBar* barre = nullptr;

    void actualiser();

protected:
    void reject() override;

private:
    CopieTous& copie_;
    QLabel* entete_ = nullptr;
    QTimer* minuteur_ = nullptr;
};
