#pragma once

#include "fauxdialogues.h"
#include "main_window/form1.h"
#include "paths/module1.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// The main window as most window tests need it: scripted dialogs, a parameter file in a
// folder of its own, and an ending that is only counted.
class BancForm1 {
public:
    // `param`: the parameter file's folder; a new one inside dossier() when empty.
    explicit BancForm1(const QString& param = {});

    QTemporaryDir dossier;
    QString param;
    FauxDialogues dialogues;
    Module1 module;
    int fins = 0;
    Form1 f;

    // "Ouvrir...", "Oui", the files confirmed in the dialog; the messages are forgotten.
    void choisir(const QStringList& fichiers);
    // "Paramétrages", the lines typed over the old ones, "Retour".
    void taper(const QStringList& lignes);
};

// Drops these on the window through Qt's drag-and-drop events, as a file manager would.
void lacher(QWidget* fenetre, const QList<QUrl>& urls);

// Fails the running test if a window is left on screen.
void aucunefenetre();
