#pragma once

#include "network/identites.h"
#include "platform/dialogs.h"

#include <QStringList>
#include <optional>

struct RapportCopie;

// The main window's conversations: the message boxes and the Open dialog, and those of
// a copy, its report and the account a share asks for.
class DialogsCopie : public Dialogs {
public:
    // What the user does with a copy report.
    enum class Choix { Fermer, Reessayer, Allumer, Recopier };
    // The copy report: Reessayer to copy again to the failed lines, Allumer to switch on
    // the stations that could not be reached first, Recopier to send again to the lines
    // whose station already held the file.
    virtual Choix rapport(const RapportCopie& rapport) = 0;

    // What a collection brings back, and into which folder.
    struct DemandeRamassage {
        QStringList motifs;
        QString vers;
    };
    // Asks what to bring back from the stations (`motif` offered first) and where to put
    // it (`vers` offered first). Nothing if the user gives up.
    virtual std::optional<DemandeRamassage> ramassage(const QString& motif,
                                                      const QString& vers) = 0;

    // Asks for the credentials of a network share that refuses a guest; `refus` says
    // the last ones given were refused. Nothing if the user gives up.
    virtual std::optional<Identite> identification(const QString& station, const QString& partage,
                                                   bool refus) = 0;
};
