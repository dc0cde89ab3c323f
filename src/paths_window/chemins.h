#pragma once

#include "marque.h"
#include "paths/parametres.h"
#include "zonechemin.h"

#include <QWidget>
#include <array>
#include <functional>

class Dialogs;
class QTimer;
class Transport;
class Verificateur;
class QAction;
class QMenuBar;
class QPushButton;

// The paths window: the ten destination folders, one per station.
class Carnet;

class chemins : public QWidget {
    Q_OBJECT
public:
    // `verification` checks the lines' folders, with `fichier` the file chosen, if any;
    // without it, the lines carry no marks.
    chemins(Dialogs& dialogs, Parametres& parametres, QWidget* form1,
            Transport* verification = nullptr, std::function<QString()> fichier = {});
    ~chemins() override;

    // The learned hardware addresses: a mark of a station that cannot be reached says
    // whether the program can switch it on.
    void setcarnet(const Carnet* carnet) { carnet_ = carnet; }

    std::array<ZoneChemin*, 10> Text1{};
    std::array<Marque*, 10> marques{};
    QPushButton* Command1 = nullptr;
    QMenuBar* menu = nullptr;
    QAction* mnEx = nullptr;

    // What the ten boxes hold.
    Lignes lignes() const;
    // The checks of the lines' folders, if the window has any.
    Verificateur* verificateur() const { return verificateur_; }

    // Shown by "Paramétrages", over the main window, which then goes; Form_Activate()
    // follows, once this window is alone on screen.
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
    // Checks these lines in the background; their marks wait meanwhile.
    void verifier(const QList<int>& lignes);
    void montrer(int ligne, const Verdict& v);

    Dialogs& dialogs_;
    Parametres& parametres_;
    QWidget* form1_;
    std::function<QString()> fichier_;
    Verificateur* verificateur_ = nullptr;
    const Carnet* carnet_ = nullptr;
    // A line is checked again once its text has stopped changing for a moment.
    std::array<QTimer*, 10> repos_{};
};
