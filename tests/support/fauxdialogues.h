#pragma once

#include "copy/rapport.h"
#include "main_window/dialogscopie.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// A scripted stand-in for the program's dialogs: it records every call and gives the
// answers planned by the test.
class FauxDialogues : public DialogsCopie {
public:
    struct Message {
        QString texte;
        int style = 0;
        std::optional<QString> titre;
    };
    struct Ouverture {
        QString FileName; // as set when the dialog was asked for
        QString Filter;
        int Flags = 0;
        bool CancelError = false;
        QString InitDir;
    };

    QList<Message> messages;
    QList<Ouverture> ouvertures;
    QList<RapportCopie> rapports;
    // Answers for the next copy reports; Fermer once spent.
    QList<Choix> reponsesrapport;
    // Run while a report is "shown", as the user would act before answering.
    std::function<void(const RapportCopie&)> pendantrapport;

    // Answers for the next message boxes, in order; OK (or the first button) once spent.
    QList<int> reponses;
    // Next Open dialogs: a list of files confirms them, nothing cancels.
    QList<std::optional<QStringList>> choix;
    // Run while a message box is "shown", to act as the user would meanwhile.
    std::function<void(const Message&)> pendantmessage;

    int msgBox(const QString& text, int style, const std::optional<QString>& title) override;
    ErreurDialogue showOpen(CommonDialog& dlg) override;
    Choix rapport(const RapportCopie& rapport) override;
    std::optional<Identite> identification(const QString& station, const QString& partage,
                                           bool refus) override;
    std::optional<DemandeRamassage> ramassage(const QString& motif, const QString& vers) override;

    struct Question {
        QString station;
        QString partage;
        bool refus = false;
    };
    QList<Question> questions;
    // Answers for the next credential questions; nothing (the user gives up) once spent.
    QList<std::optional<Identite>> identites;

    // The collection questions asked (what was offered), and the answers for the next
    // ones; nothing (the user gives up) once spent.
    QList<std::pair<QString, QString>> ramassages;
    QList<std::optional<DemandeRamassage>> reponsesramassage;
};
