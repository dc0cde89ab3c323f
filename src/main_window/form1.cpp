#include "form1.h"

#include "copy/plan.h"
#include "copy/ramassage.h"
#include "copy/transport.h"
#include "dialogscopie.h"
#include "fenetrereveil.h"
#include "messages/textes.h"
#include "paths/messageserreur.h"
#include "paths/parametres.h"
#include "paths_window/chemins.h"
#include "platform/bureau.h"
#include "platform/centrer.h"
#include "platform/ecran.h"
#include "progression.h"
#include "wake/carnet.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <limits>

namespace {
const QString prefixe = QStringLiteral("Fichier :          ");
const QString attention = QStringLiteral(" Attention ! ");
// The options of "Ouvrir...": the offer to create a name that does not exist, several
// files at once, the read-only box ticked.
constexpr int optionsouvrir = CommonDialog::OFN_CREATEPROMPT | CommonDialog::OFN_ALLOWMULTISELECT |
                              CommonDialog::OFN_READONLY;
static_assert(optionsouvrir == 8705);
} // namespace

Form1::Form1(const Services& services, Module1& module, std::function<void()> fin)
    : QMainWindow(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint),
      dialogs_(services.dialogs), fin_(std::move(fin)), identites_(services.identites),
      carnet_(services.carnet), transport_(&services.transport),
      verification_(services.verification), parametres_(std::make_unique<Parametres>(module))
{
    if (!fin_)
        fin_ = [] { QCoreApplication::exit(0); };
    nouvellesession();
    setObjectName(QStringLiteral("Form1"));
    bureau::fenetreoutil(this);
    setWindowTitle(QString(33, QLatin1Char(' ')) +
                   QStringLiteral("Copier un fichier sur tous les autres ordinateurs"));
    setWindowIcon(QIcon(QStringLiteral(":/vitrane32.png")));
    // Files dropped on the window are chosen as in the Open dialog.
    setAcceptDrops(true);
    // After a drop the file manager is still the active window: Label's tooltip, which
    // names what was dropped, shows all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    QMenuBar* barre = menuBar();
    barre->setNativeMenuBar(false);
    mnchem = barre->addAction(QStringLiteral("&Paramétrages"));
    mnchem->setObjectName(QStringLiteral("mnchem"));
    mnap = barre->addAction(QStringLiteral("&A propos"));
    mnap->setObjectName(QStringLiteral("mnap"));
    mnaide = barre->addAction(QStringLiteral("&Aide"));
    mnaide->setObjectName(QStringLiteral("mnaide"));
    // Added after the others, so that theirs stay where they were.
    mnram = barre->addAction(QStringLiteral("&Ramasser..."));
    mnram->setObjectName(QStringLiteral("mnram"));
    connect(mnram, &QAction::triggered, this, &Form1::mnram_Click);
    connect(mnchem, &QAction::triggered, this, &Form1::mnchem_Click);
    connect(mnap, &QAction::triggered, this, &Form1::mnap_Click);
    connect(mnaide, &QAction::triggered, this, &Form1::mnaide_Click);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(ecran::px(6615), ecran::px(2070));
    client->setFont(ecran::gras(QStringLiteral("MS Sans Serif"), 12));
    setCentralWidget(client);

    Label2 = new QLabel(QStringLiteral("Nom du fichier à copier sur tous les ordinateurs allumés:"),
                        client);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(ecran::gras(QStringLiteral("MS Sans Serif"), 9.75));
    ecran::placer(Label2, 180, 165, 6300, 240);

    Label = new QLabel(client);
    Label->setObjectName(QStringLiteral("Label"));
    Label->setTextFormat(Qt::PlainText);
    Label->setFont(ecran::gras(QStringLiteral("Arial"), 14.25));
    Label->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label->setAutoFillBackground(true);
    QPalette pl = Label->palette();
    pl.setColor(QPalette::Window, QColor(224, 224, 224));
    pl.setColor(QPalette::WindowText, QColor(64, 64, 64));
    Label->setPalette(pl);
    ecran::placer(Label, 165, 540, 6255, 435);
    police_ = Label->font();

    const QFont chiffre = ecran::gras(QStringLiteral("Arial"), 12);
    Label1 = new QLabel(QStringLiteral("1"), client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(chiffre);
    ecran::placer(Label1, 1200, 1095, 285, 270);
    Label3 = new QLabel(QStringLiteral("2"), client);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(chiffre);
    ecran::placer(Label3, 3045, 1095, 285, 270);

    const QFont bouton = ecran::gras(QStringLiteral("Arial"), 9.75);
    auto creer = [&](const QString& nom, const QString& texte, const QColor& fond) {
        auto* b = new QPushButton(texte, client);
        b->setObjectName(nom);
        b->setFont(bouton);
        // Enter presses the focused button, as on the desktop the window comes from.
        b->setAutoDefault(true);
        ecran::colorer(b, fond);
        return b;
    };
    cmdDlg1 = creer(QStringLiteral("cmdDlg_1"), QStringLiteral("Ouvrir..."), QColor(255, 128, 0));
    ecran::placer(cmdDlg1, 705, 1410, 1230, 630);
    Command1 = creer(QStringLiteral("Command1"), QStringLiteral("Copier"), QColor(0, 255, 0));
    ecran::placer(Command1, 2490, 1410, 1215, 630);
    // The title-bar text colour of the classic desktop: white.
    Command2 = creer(QStringLiteral("Command2"), QStringLiteral("Quitter"), QColor(255, 255, 255));
    ecran::placer(Command2, 5265, 1395, 1170, 630);
    connect(cmdDlg1, &QPushButton::clicked, this, [this] { cmdDlg_Click(1); });
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);

    setTabOrder(Command2, Command1);
    setTabOrder(Command1, cmdDlg1);
    Command2->setFocus();

    adjustSize();
    setFixedSize(size());
    Form_Load();
}

Form1::~Form1()
{
    // The session's copies stop before the windows they tell go; so do the counts.
    session_.reset();
    for (auto& [n, fil] : comptages_)
        fil.request_stop();
    comptages_.clear();
}

void Form1::settransport(std::unique_ptr<Transport> t)
{
    // The session on the old road goes first.
    session_.reset();
    remplacant_ = std::move(t);
    transport_ = remplacant_.get();
    nouvellesession();
}

void Form1::nouvellesession()
{
    session_ = std::make_unique<SessionCopie>(*transport_, &identites_);
    session_->questionner();
    connect(session_.get(), &SessionCopie::tourcommence, this, &Form1::montrerprogression);
    connect(session_.get(), &SessionCopie::reveilcommence, this, &Form1::montrerreveil);
    connect(session_.get(), &SessionCopie::finie, this, &Form1::tourfini);
    connect(session_.get(), &SessionCopie::refusee, this, &Form1::refuse);
    connect(session_.get(), &SessionCopie::identitedemandee, this, &Form1::demanderidentite);
}

bool Form1::copieencours() const
{
    return session_->encours();
}

bool Form1::permis(Demande d)
{
    if (!session_->encours())
        return true;
    if (d == Demande::Quitter) {
        fermer_ = true;
        session_->annuler();
    }
    return false;
}

void Form1::demanderidentite(const QString& station, const QString& partage, bool refus)
{
    // The question goes over the progress window, shown first, so that nothing opens
    // over the question and takes its input away.
    if (progression_)
        progression_->montrer();
    session_->repondre(dialogs_.identification(station, partage, refus));
}

void Form1::Form_Load()
{
    centrer(*this);
}

void Form1::cmdDlg_Click(qint16 Index)
{
    if (!permis(Demande::Ouvrir))
        return;
    CMDialog.CancelError = true;
    if (Index == 1)
        demanderallumage();
    if (reponse.toInt() == vbNo)
        return;

    // A cancelled choice keeps the last confirmed file, so "Copier" still copies it.
    const QString precedent = CMDialog.FileName;
    CMDialog.FileName = QStringLiteral("*.txt");
    CMDialog.Filter = QStringLiteral("Textes|*.txt|Tous fichiers|*.*");
    CMDialog.Flags = optionsouvrir;
    if (const ErreurDialogue e = dialogs_.showOpen(CMDialog)) {
        CMDialog.FileName = precedent;
        dialogs_.msgBox(textes::francais(e.description), vbOKOnly);
        return;
    }
    afficherchoix();
}

void Form1::demanderallumage()
{
    const int r = dialogs_.msgBox(
        QStringLiteral(
            "Avez-vous allumé tous les ordinateurs concernés ?\r\nFaites-le maintenant !."),
        vbYesNo + vbQuestion, QString(18, QLatin1Char(' ')) + QStringLiteral("Attention !"));
    reponse = QString::number(r);
}

namespace {
// What a counted folder holds, as Label says it.
QString contenu(const copie::Mesure& m)
{
    return QStringLiteral("(dossier : %1 fichier%2, %3)")
        .arg(m.fichiers)
        .arg(m.fichiers > 1 ? QStringLiteral("s") : QString())
        .arg(copie::taille(m.octets));
}
} // namespace

void Form1::afficherchoix()
{
    // Counting a folder reads its whole tree: a large one, or one on a slow mount, would
    // hold the window. Label names it at once and gives its figures when they come.
    const quint64 n = ++choix_;
    for (auto& [autre, fil] : comptages_)
        fil.request_stop();
    contenus_.clear();
    QStringList chemins;
    QList<qsizetype> dossiers;
    for (qsizetype i = 0; i < CMDialog.FileNames.size(); ++i) {
        const bool dossier = QFileInfo(CMDialog.FileNames[i]).isDir();
        contenus_ << (dossier ? QStringLiteral("(dossier : \u2026)") : QString());
        if (dossier) {
            dossiers << i;
            chemins << CMDialog.FileNames[i];
        }
    }
    ecrirechoix();
    if (dossiers.isEmpty())
        return;
    comptages_.emplace(
        n, std::jthread([this, n, dossiers, chemins, mesurer = mesureur_](std::stop_token arret) {
            QList<std::optional<copie::Mesure>> mesures;
            for (const QString& c : chemins)
                mesures << (arret.stop_requested() ? std::nullopt : mesurer(c, arret));
            // The window waits for this thread before it goes: it is still there.
            QMetaObject::invokeMethod(
                this, [this, n, dossiers, mesures] { comptefini(n, dossiers, mesures); },
                Qt::QueuedConnection);
        }));
}

void Form1::comptefini(quint64 choix, const QList<qsizetype>& dossiers,
                       const QList<std::optional<copie::Mesure>>& mesures)
{
    if (auto it = comptages_.find(choix); it != comptages_.end())
        comptages_.erase(it); // its thread has nothing left to do but end
    // A count that ends after a later choice was made is not that choice's.
    if (choix != choix_)
        return;
    for (qsizetype k = 0; k < dossiers.size(); ++k)
        if (mesures[k])
            contenus_[dossiers[k]] = contenu(*mesures[k]);
    ecrirechoix();
}

namespace {
// The names cut in their middle, each to at most `plafond` pixels; what follows a name (a
// folder's figures) and the separators are never cut.
QString couper(const QFontMetrics& m, const QStringList& noms, const QStringList& suites,
               int plafond)
{
    QStringList parties;
    for (qsizetype i = 0; i < noms.size(); ++i)
        parties << (m.horizontalAdvance(noms[i]) <= plafond
                        ? noms[i]
                        : m.elidedText(noms[i], Qt::ElideMiddle, plafond)) +
                       suites[i];
    return parties.join(QStringLiteral(", "));
}

// The names and what follows each, in `place` pixels: the longest names cut first, each
// keeping a few letters; short of room, the folders' figures without their words. Empty
// when even that does not fit.
QString ajuster(const QFontMetrics& m, int place, const QStringList& noms,
                const QStringList& suites, const QStringList& courtes)
{
    auto tient = [&](const QString& t) { return m.horizontalAdvance(t) <= place; };
    if (QString t = couper(m, noms, suites, std::numeric_limits<int>::max()); tient(t))
        return t;
    const int lisible = m.averageCharWidth() * 6;
    for (const QStringList* fins : {&suites, &courtes}) {
        // The widest cap on names that fits, sought by halves.
        int bas = 0, haut = place;
        while (bas < haut) {
            const int milieu = (bas + haut + 1) / 2;
            if (tient(couper(m, noms, *fins, milieu)))
                bas = milieu;
            else
                haut = milieu - 1;
        }
        if (bas >= lisible)
            return couper(m, noms, *fins, bas);
    }
    return {};
}
} // namespace

void Form1::ecrirechoix()
{
    QStringList noms, suites, courtes;
    for (qsizetype i = 0; i < CMDialog.FileNames.size(); ++i) {
        noms << QFileInfo(CMDialog.FileNames[i]).fileName();
        // A folder says so, and how much it holds, as the stations' users write a folder;
        // short of room, its figures alone (the final \ says it is a folder).
        const QString c = contenus_[i];
        suites << (c.isEmpty() ? QString() : QStringLiteral("\\ ") + c);
        courtes << (c.isEmpty()
                        ? QString()
                        : QStringLiteral("\\ (") + c.mid(c.indexOf(QLatin1String(": ")) + 2));
    }
    // Too long for the label, the names lose their middle, not their ends (an extension);
    // the figures stay whole, in a smaller face if need be. The tooltip keeps everything.
    QString texte;
    for (const qreal facteur : {1.0, 0.9, 0.8, 0.7, 0.6}) {
        QFont p = police_;
        p.setPointSizeF(police_.pointSizeF() * facteur);
        Label->setFont(p);
        const QFontMetrics m(p);
        const int place = Label->contentsRect().width() - m.horizontalAdvance(prefixe) - 4;
        texte = ajuster(m, place, noms, suites, courtes);
        if (!texte.isEmpty())
            break;
        // Too many for even the smallest face: the whole loses its middle.
        if (facteur == 0.6)
            texte = m.elidedText(couper(m, noms, courtes, std::numeric_limits<int>::max()),
                                 Qt::ElideMiddle, place);
    }
    Label->setText(prefixe + texte);
    // Long paths broken into lines, after a separator where there is one, so that the
    // tooltip stays on a small screen.
    QStringList lignes;
    for (qsizetype i = 0; i < CMDialog.FileNames.size(); ++i) {
        QString reste = CMDialog.FileNames[i];
        while (reste.size() > 80) {
            const qsizetype barre = reste.lastIndexOf(QLatin1Char('/'), 79);
            const qsizetype coupe = barre > 20 ? barre + 1 : 80;
            lignes << reste.left(coupe);
            reste.remove(0, coupe);
        }
        lignes << reste;
        if (!contenus_[i].isEmpty())
            lignes << contenus_[i];
    }
    Label->setToolTip(lignes.join(QLatin1Char('\n')));
}

void Form1::survol(bool dessus)
{
    QPalette pl = Label->palette();
    pl.setColor(QPalette::Window, dessus ? QColor(200, 240, 200) : QColor(224, 224, 224));
    Label->setPalette(pl);
    Label->setFrameStyle(QFrame::WinPanel | (dessus ? QFrame::Raised : QFrame::Sunken));
}

namespace {
// Files are only ever copied from where they are: a drop is taken as a copy, never as a
// move, or a file manager that deletes what it moved would delete the teacher's files.
bool copiable(const QDropEvent* e)
{
    return e->mimeData()->hasUrls() && (e->possibleActions() & Qt::CopyAction);
}
} // namespace

void Form1::dragEnterEvent(QDragEnterEvent* e)
{
    if (!copiable(e)) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    survol(true);
}

void Form1::dragMoveEvent(QDragMoveEvent* e)
{
    // Each move proposes the source's action anew (Shift asks for a move).
    if (!copiable(e)) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void Form1::dragLeaveEvent(QDragLeaveEvent* e)
{
    survol(false);
    e->accept();
}

void Form1::dropEvent(QDropEvent* e)
{
    survol(false);
    QStringList fichiers;
    const QString refus = copiable(e) ? refusdepot(e->mimeData()->urls(), fichiers) : QString();
    if (!copiable(e) || !refus.isEmpty()) {
        // The source is told nothing was taken: it keeps its files as they are.
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
        if (!refus.isEmpty())
            QMetaObject::invokeMethod(
                this, [this, refus] { dialogs_.msgBox(refus, vbOKOnly, attention); },
                Qt::QueuedConnection);
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    // Answered once the drag is over: its source is not kept waiting by the question.
    QMetaObject::invokeMethod(
        this, [this, urls = e->mimeData()->urls()] { deposer(urls); }, Qt::QueuedConnection);
}

QString Form1::refusdepot(const QList<QUrl>& urls, QStringList& fichiers)
{
    if (!permis(Demande::Ouvrir))
        return textes::francais(QStringLiteral("Une copie est en cours : le fichier déposé n'est "
                                               "pas choisi. Déposez-le de nouveau quand elle "
                                               "sera finie."));
    for (const QUrl& u : urls) {
        // file://host/... names a file of another computer, whatever Qt makes of it.
        const bool ici = u.host().isEmpty() || u.host() == QLatin1String("localhost");
        if (!u.isLocalFile() || !ici)
            return textes::francais(QStringLiteral("« %1 » n'est pas un fichier de cet "
                                                   "ordinateur : rien n'est choisi.\r\nDéposez "
                                                   "un fichier d'un dossier de cet ordinateur."))
                .arg(u.toDisplayString());
        // A folder is chosen as a file is, and copied with what it holds.
        fichiers << cheminsource(u.toLocalFile());
    }
    if (const QString nom = nomendouble(fichiers); !nom.isEmpty())
        return textes::francais(
                   QStringLiteral("Plusieurs fichiers déposés s'appellent « %1 » : sur chaque "
                                  "poste, le dernier remplacerait les autres.\r\nRien n'est "
                                  "choisi : déposez-les un par un."))
            .arg(nom);
    return {};
}

void Form1::deposer(const QList<QUrl>& urls)
{
    QStringList fichiers;
    if (const QString refus = refusdepot(urls, fichiers); !refus.isEmpty()) {
        dialogs_.msgBox(refus, vbOKOnly, attention);
        return;
    }
    if (fichiers.isEmpty())
        return;
    // As a choice in the Open dialog, after the same question.
    demanderallumage();
    if (reponse.toInt() == vbNo)
        return;
    CMDialog.confirmer(fichiers);
    afficherchoix();
}

void Form1::Command1_Click()
{
    if (CMDialog.FileNames.isEmpty() && CMDialog.FileName.isEmpty()) {
        dialogs_.msgBox(QStringLiteral("Aucun fichier n'a été ouvert !"), vbOKOnly, attention);
        return;
    }
    if (!permis(Demande::Copier))
        return;
    const QStringList sources =
        CMDialog.FileNames.isEmpty() ? QStringList{CMDialog.FileName} : CMDialog.FileNames;
    // Lines never shown in this run come from the file, once; lines typed that could not
    // be saved are the run's own and stay.
    if (!parametres_->charges() && !parametres_->nonenregistres())
        if (Erreur e = parametres_->charger()) {
            dialogs_.msgBox(messagelecture(parametres_->module().chemin(), e), vbOKOnly);
            return;
        }
    // The sources are looked at by the session, off this thread: one on a mount that does
    // not answer holds up nothing here.
    reprise_ = false;
    session_->copier(sources, parametres_->pourcopie());
}

void Form1::refuse(const SessionCopie::Refus& r)
{
    if (r.motif == SessionCopie::Refus::Source) {
        // A folder is chosen by a drop only: the Open dialog cannot give it again.
        const qsizetype i = CMDialog.FileNames.indexOf(r.source);
        const bool dossier = i >= 0 && !contenus_.value(i).isEmpty();
        dialogs_.msgBox(textes::francais(messagesource(
                            r.source, r.erreur,
                            dossier ? QStringLiteral("Déposez-le de nouveau sur la fenêtre.")
                            : r.erreur.cause == Cause::SourceIntrouvable
                                ? QStringLiteral("Choisissez-le de nouveau avec « Ouvrir... ».")
                                : QStringLiteral("Choisissez un fichier avec « Ouvrir... »."))),
                        vbOKOnly, attention);
    } else if (r.motif == SessionCopie::Refus::Casse)
        dialogs_.msgBox(textes::francais(messagecasse(
                            r.noms, QStringLiteral("Choisissez-les un par un ou renommez-l'un "
                                                   "d'eux."))),
                        vbOKOnly, attention);
    else if (r.motif == SessionCopie::Refus::MotifRefuse)
        dialogs_.msgBox(textes::francais(QStringLiteral("Motif refusé : %1.").arg(r.erreur.detail)),
                        vbOKOnly, attention);
    else if (r.motif == SessionCopie::Refus::SansDestination)
        dialogs_.msgBox(
            textes::francais(QStringLiteral("Aucun dossier de destination n'est indiqué : "
                                            "rien n'a été %1.\r\nTapez le dossier de chaque "
                                            "poste dans le menu « Paramétrages », puis "
                                            "recommencez.")
                                 .arg(session_->ramassage() ? QStringLiteral("ramassé")
                                                            : QStringLiteral("copié"))),
            vbOKOnly, attention);
    if (std::exchange(reprise_, false))
        emit copieterminee();
}

void Form1::montrerprogression()
{
    // While stations are switched on, their window tells how it goes.
    if (!fenetrereveil_)
        progression_ = std::make_unique<Progression>(*session_, this);
}

void Form1::montrerreveil()
{
    fenetrereveil_ = std::make_unique<FenetreReveil>(*session_, this);
    fenetrereveil_->open();
}

void Form1::tourfini()
{
    progression_.reset();
    if (fenetrereveil_ && !fermer_ && fenetrereveil_->arreter()) {
        // What became of the stations stays for the user to read; the report comes once
        // the window is closed.
        connect(fenetrereveil_.get(), &FenetreReveil::lue, this, &Form1::cloturer,
                Qt::QueuedConnection);
        return;
    }
    cloturer();
}

void Form1::cloturer()
{
    fenetrereveil_.reset();
    if (fermer_) {
        fin_();
        emit copieterminee();
        return;
    }
    // "Allumer les postes éteints" only where a machine can be switched on. A collection
    // always says what each station gave, and where it went.
    const RapportCopie rapport = session_->rapport(carnet_);
    // A line that sent nothing is shown, for the user to see it and send it all the same.
    if (rapport.complet() && !rapport.ramassage && !rapport.ajours())
        dialogs_.msgBox(QStringLiteral("Et voilà, c'est copié !"), vbOKOnly,
                        QStringLiteral(" Terminé "));
    else
        switch (dialogs_.rapport(rapport)) {
        case DialogsCopie::Choix::Reessayer:
            if ((reprise_ = session_->reessayer()))
                return; // again, to the failed destinations only
            break;
        case DialogsCopie::Choix::Allumer:
            if (session_->allumer(carnet_))
                return; // then again, to each station that answers
            break;
        case DialogsCopie::Choix::Recopier:
            if ((reprise_ = session_->recopier()))
                return; // again, to the lines already up to date only
            break;
        case DialogsCopie::Choix::Fermer:
            break;
        }
    emit copieterminee();
}

void Form1::Command2_Click()
{
    if (permis(Demande::Quitter))
        fin_();
}

void Form1::mnchem_Click()
{
    if (!permis(Demande::Parametrer))
        return;
    if (!chemins_)
        chemins_ = std::make_unique<chemins>(dialogs_, *parametres_, this, &verification_, [this] {
            return CMDialog.FileNames.isEmpty() ? CMDialog.FileName : CMDialog.FileNames.first();
        });
    chemins_->setcarnet(&carnet_);
    chemins_->afficher();
    hide();
    // Becoming active reloads the lines, and a message about them comes over this window
    // alone.
    chemins_->Form_Activate();
}

void Form1::mnap_Click()
{
    dialogs_.msgBox(textes::apropos(), vbOKOnly, textes::titreapropos());
}

void Form1::mnaide_Click()
{
    dialogs_.msgBox(textes::aide(), vbOKOnly, textes::titreaide());
}

void Form1::mnram_Click()
{
    if (!permis(Demande::Ramasser))
        return;
    if (!parametres_->charges() && !parametres_->nonenregistres())
        if (Erreur e = parametres_->charger()) {
            dialogs_.msgBox(messagelecture(parametres_->module().chemin(), e), vbOKOnly);
            return;
        }
    // The usual case: the exercise handed out, now changed by each pupil.
    const QString choisi =
        CMDialog.FileNames.isEmpty() ? CMDialog.FileName : CMDialog.FileNames.first();
    const QString nom = choisi.section(QLatin1Char('/'), -1);
    const std::optional<DialogsCopie::DemandeRamassage> d = dialogs_.ramassage(
        nom.contains(QLatin1Char('*')) ? QString() : nom, ramassage::dossierpardefaut());
    if (!d)
        return;
    demanderallumage();
    if (reponse.toInt() == vbNo)
        return;
    reprise_ = false;
    session_->ramasser(d->motifs, parametres_->pourcopie(), d->vers);
}

void Form1::closeEvent(QCloseEvent* e)
{
    // During a copy, the copy stops cleanly first; the program ends once it has stopped.
    if (!permis(Demande::Quitter)) {
        e->ignore();
        return;
    }
    e->accept();
    fin_();
}
