#pragma once

#include "dialogscopie.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks what to bring back from the stations, and into which folder of this computer.
class FenetreRamassage : public QDialog {
    Q_OBJECT
public:
    FenetreRamassage(QWidget* parent, const QString& motif, const QString& vers);

    QLineEdit* motifs = nullptr;
    QLineEdit* dossier = nullptr;
    QPushButton* parcourir = nullptr;
    QPushButton* ok = nullptr;
    QLabel* refus = nullptr; // why the patterns typed cannot be used

    // The patterns typed, separated by « ; ».
    QStringList liste() const;

    static std::optional<DialogsCopie::DemandeRamassage>
    demander(QWidget* parent, const QString& motif, const QString& vers);

private:
    void controler();
};
