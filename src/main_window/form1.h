#pragma once

#include "copy/copiedossier.h"
#include "network/identites.h"
#include "platform/commondialog.h"
#include "session/sessioncopie.h"

#include <QFont>
#include <QMainWindow>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

class Carnet;
class DialogsCopie;
class FenetreReveil;
class Module1;
class Parametres;
class Progression;
class Transport;
class chemins;
class QAction;
class QLabel;
class QPushButton;

// The main window: the file to copy, "Ouvrir...", "Copier", "Quitter" and the menus.
class Form1 : public QMainWindow {
    Q_OBJECT
public:
    // What the window works with, made by the program's start-up (or a test) and kept
    // while the window lives: the dialogs; the run's credentials, in memory only; the
    // room's address book, which the roads teach the address of each station reached;
    // the road of the copies; and that of the paths window's checks, which never asks.
    struct Services {
        DialogsCopie& dialogs;
        Identites& identites;
        Carnet& carnet;
        Transport& transport;
        Transport& verification;
    };

    // `fin` ends the program; by default it leaves the application's event loop.
    Form1(const Services& services, Module1& module, std::function<void()> fin = {});
    ~Form1() override;

    QLabel* Label2 = nullptr;
    QLabel* Label = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* cmdDlg1 = nullptr; // element 1 of the group cmdDlg
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QAction* mnchem = nullptr;
    QAction* mnap = nullptr;
    QAction* mnaide = nullptr;
    QAction* mnram = nullptr;

    CommonDialog CMDialog;
    QString reponse;

    // The paths window, or null while it has never been shown.
    chemins* fenetrechemins() const { return chemins_.get(); }
    // The ten lines, shared by the paths window and the copy.
    Parametres& parametres() { return *parametres_; }

    // How files reach their destinations, in place of the services' road (for tests
    // that need a slow copy).
    void settransport(std::unique_ptr<Transport> t);
    // A copy is under way.
    bool copieencours() const;

    // Files dropped on the window: chosen as if confirmed in the Open dialog, after the
    // same question, a folder as a file is; something not on this computer, two of one
    // name, or a drop during a copy is refused with its reason.
    void deposer(const QList<QUrl>& urls);

    // How a chosen folder is counted for Label, on a thread of its own (replaced by tests
    // that hold the count); nothing when stopped before the end.
    using Mesureur =
        std::function<std::optional<copie::Mesure>(const QString& dossier, std::stop_token arret)>;
    void setmesureur(Mesureur m) { mesureur_ = std::move(m); }
    // A chosen folder is still being counted, or a count stopped has not yet ended.
    bool comptageencours() const { return !comptages_.empty(); }

signals:
    // A "Copier" has ended: its last round, then its message or its report.
    void copieterminee();

public slots:
    void cmdDlg_Click(qint16 Index);
    void Command1_Click();
    void Command2_Click();
    void mnchem_Click();
    void mnap_Click();
    void mnaide_Click();
    // Brings the pupils' work back from every line, into a folder of this computer.
    void mnram_Click();

protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // What the user asks of the window; during a copy, most of it must wait.
    enum class Demande { Ouvrir, Copier, Parametrer, Ramasser, Quitter };
    // The one place that decides what the window allows while a copy runs: true when the
    // handler may go on. Quitting during a copy stops it and ends once it has stopped.
    bool permis(Demande d);

    void Form_Load();
    // The question before a choice; its answer goes to `reponse`.
    void demanderallumage();
    // The chosen files, shown in Label; a folder's figures follow once counted.
    void afficherchoix();
    void ecrirechoix();
    // The count of the folders of choice number `choix` is over; `mesures` in their order.
    void comptefini(quint64 choix, const QList<qsizetype>& dossiers,
                    const QList<std::optional<copie::Mesure>>& mesures);
    // Why a drop of `urls` is refused, in the words of its message; empty when it is taken,
    // and `fichiers` then holds what it chooses.
    QString refusdepot(const QList<QUrl>& urls, QStringList& fichiers);
    // While files hover over the window, its label shows it takes them.
    void survol(bool dessus);
    // The session that runs the copies, on the transport of the moment.
    void nouvellesession();
    // What a session refused is told; after "Réessayer", the copy is then over.
    void refuse(const SessionCopie::Refus& r);
    // A round of copies starts, or has ended; stations are being switched on.
    void montrerprogression();
    void montrerreveil();
    void tourfini();
    // What follows the end of a "Copier": its message or its report.
    void cloturer();
    // Over the progress window.
    void demanderidentite(const QString& station, const QString& partage, bool refus);

    DialogsCopie& dialogs_;
    std::function<void()> fin_;
    Identites& identites_;
    Carnet& carnet_;
    Transport* transport_;
    std::unique_ptr<Transport> remplacant_; // the road set by settransport()
    Transport& verification_;
    // Declared before the windows and the lines that use them, so that they go after them.
    std::unique_ptr<Parametres> parametres_;
    std::unique_ptr<chemins> chemins_;
    std::unique_ptr<SessionCopie> session_;
    std::unique_ptr<Progression> progression_;
    std::unique_ptr<FenetreReveil> fenetrereveil_;
    bool fermer_ = false;  // the window was closed during a copy: end once it has stopped
    bool reprise_ = false; // the failed lines are tried again, from the report

    Mesureur mesureur_ = &copie::mesurer;
    QFont police_;         // Label's face, before a long choice makes it smaller
    QStringList contenus_; // what each chosen file holds, as Label says it; empty for a file
    quint64 choix_ = 0;    // the number of the last choice, which alone may fill Label
    // The counts not yet over, by the number of their choice: stopped by a later choice,
    // and waited for before the window goes, since they report to it.
    std::map<quint64, std::jthread> comptages_;
};
