#pragma once

#include "parametres.h"
#include "zonechemin.h"

#include <QWidget>
#include <array>

class Dialogs;
class QAction;
class QMenuBar;
class QPushButton;

// The paths window: the ten destination folders, one per station.
class chemins : public QWidget {
    Q_OBJECT
public:
    chemins(Dialogs& dialogs, Parametres& parametres, QWidget* form1);

    std::array<ZoneChemin*, 10> Text1{};
    QPushButton* Command1 = nullptr;
    QMenuBar* menu = nullptr;
    QAction* mnEx = nullptr;

    // What the ten boxes hold.
    Lignes lignes() const;

    // Shown by "Paramétrages": the window becomes active and reloads its lines.
    void afficher();

public slots:
    void Form_Activate();
    void Command1_Click();
    void mnEx_Click();

protected:
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void Form_Load();
    // Fills the lines from the parameter file, saying so if it cannot.
    void remplir();

    Dialogs& dialogs_;
    Parametres& parametres_;
    QWidget* form1_;
};
