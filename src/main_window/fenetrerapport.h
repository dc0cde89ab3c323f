#pragma once

#include "dialogscopie.h"

#include <QDialog>

struct RapportCopie;
class QPushButton;
class QTreeWidget;

// The copy report: one row per destination, what became of it, a way to try the failed
// ones again, and one to send again where a station already held the file.
class FenetreRapport : public QDialog {
    Q_OBJECT
public:
    FenetreRapport(QWidget* parent, const RapportCopie& rapport);

    // What the user chose.
    static DialogsCopie::Choix montrer(QWidget* parent, const RapportCopie& rapport);

    QTreeWidget* liste = nullptr;
    QPushButton* reessayer = nullptr; // none when every copy was made
    QPushButton* allumer = nullptr;   // none when every station could be reached
    QPushButton* recopier = nullptr;  // none when every line sent what it copies

    QPushButton* ouvrir = nullptr; // a collection's folder, once something came back
    QPushButton* ok = nullptr;
};
