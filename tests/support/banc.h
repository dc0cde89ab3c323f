#pragma once

#include "app/services.h"
#include "fauxdialogues.h"
#include "main_window/form1.h"
#include "paths/module1.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>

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
    Services services;
    int fins = 0;
    Form1 f;

    // "Ouvrir...", "Oui", the files confirmed in the dialog; the messages are forgotten.
    void choisir(const QStringList& fichiers);
    // "Paramétrages", the lines typed over the old ones, "Retour".
    void taper(const QStringList& lignes);
};

// Presses "Copier" (by `clic`; Command1_Click by default) and, when a copy starts, waits
// until it has ended with its message or its report: false if it never ends.
[[nodiscard]] bool copier(Form1& f, const std::function<void()>& clic = {});

// Drops these on the window through Qt's drag-and-drop events, as a file manager would,
// offering `actions` (Shift proposes a move where one is offered): the action the window
// answered the drop with, IgnoreAction when it did not take it.
Qt::DropAction lacher(QWidget* fenetre, const QList<QUrl>& urls,
                      Qt::DropActions actions = Qt::CopyAction,
                      Qt::KeyboardModifiers touches = Qt::NoModifier);

// Fails the running test if a window is left on screen.
void aucunefenetre();
