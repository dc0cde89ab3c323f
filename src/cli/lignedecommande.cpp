/*
 * Runs the program without a window. executer ignores SIGPIPE and hands the arguments to traiter.
 * traiter parses them into Options, reads the account file if one is named, checks the sources or
 * patterns, reads the station lines from the current folder's Vitrane.vtq, and dispatches to
 * copier, verifier or allumer on one Contexte. Each mode runs its work in the single Qt event loop
 * until it ends, then prints a line or a JSON object per station and a summary. The status is
 * reussite, echec or refus, and a report that could not be written whole turns a success into
 * echec.
 */
#include "lignedecommande.h"

#include "avancement.h"
#include "compte.h"
#include "copy/invisibles.h"
#include "copy/plan.h"
#include "copy/ramassage.h"
#include "copy/verification.h"
#include "ecriture.h"
#include "interruption.h"
#include "json.h"
#include "network/reseau.h"
#include "paths/messageserreur.h"
#include "paths/parametres.h"
#include "session/sessioncopie.h"
#include "terminal.h"
#include "wake/carnet.h"
#include "wake/reveil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace lignedecommande {
namespace {

// Everything the arguments set. analyser fills it and checks the combinations only once every
// argument is read.
struct Options {
    enum Mode { Aucun, Copier, Verifier, Allumer, Ramasser };
    Mode mode = Aucun;
    bool aide = false;
    bool version = false;
    bool detail = false;   // a line for each file of a folder that was not copied
    bool toujours = false; // sent even where a station already holds it
    bool comparer = false; // a file of the same size there is read back and compared
    QStringList fichiers;  // or, to bring back, the patterns
    std::optional<QString> identification;
    std::optional<QString> vers; // where a collection lands
    int attente = 180;           // seconds a woken station is waited for
    // Set once --attente has been read, so a second one can be refused, and so can one given
    // outside --allumer.
    bool attentedonnee = false;
    bool json = false; // one JSON object a line, for a script
    // Plays the same role for --format, whose default is text.
    bool formatdonne = false;
};

// The synopsis follows every usage error; the full help below is printed only for --aide.
const QString synopsis = QStringLiteral(
    "Utilisation : vitrane --copier [--identification FICHIER_ID] [--detail]\n"
    "                      [--toujours | --comparer] [--format json]\n"
    "                      FICHIER_OU_DOSSIER...\n"
    "              vitrane --verifier [--identification FICHIER_ID] [--format json]\n"
    "              vitrane --allumer [--attente SECONDES] [--format json]\n"
    "              vitrane --ramasser [--vers DOSSIER] [--identification FICHIER_ID]\n"
    "                      [--detail] [--format json] MOTIF...\n"
    "              vitrane --aide | --version\n");

const QString aide = QStringLiteral(
    "Utilisation :\n"
    "  vitrane                  ouvre la fenêtre du programme\n"
    "  vitrane --copier [--identification FICHIER_ID] [--detail]\n"
    "          FICHIER_OU_DOSSIER...\n"
    "                           copie chaque fichier ou dossier dans le dossier de chaque\n"
    "                           poste (un dossier, avec tout ce qu'il contient)\n"
    "  vitrane --verifier [--identification FICHIER_ID]\n"
    "                           dit pour chaque poste si son dossier prendrait un fichier\n"
    "  vitrane --allumer [--attente SECONDES]\n"
    "                           allume par le réseau les postes qui ne répondent pas, puis\n"
    "                           les attend (180 secondes au plus, ou SECONDES)\n"
    "  vitrane --ramasser [--vers DOSSIER] [--identification FICHIER_ID] [--detail]\n"
    "          MOTIF...\n"
    "                           ramène de chaque poste ce qui porte ce nom (ou répond à ce\n"
    "                           motif : « *.odt », « compte-rendu* ») dans un dossier par\n"
    "                           poste, sans rien changer sur les postes\n"
    "  vitrane --aide, --help   affiche cette aide\n"
    "  vitrane --version        affiche la version\n"
    "\n"
    "Les dossiers des postes sont les lignes remplies du fichier Vitrane.vtq du dossier\n"
    "courant, tapées dans la fenêtre des chemins (« Paramétrages »). Une ligne est écrite\n"
    "par poste.\n"
    "\n"
    "  --identification FICHIER_ID\n"
    "      le compte des partages qui refusent l'invité, au format de « smbclient -A »\n"
    "      (username = ..., password = ..., domain = ...), lisible par vous seul.\n"
    "      Sans lui, le compte est demandé sur le terminal, s'il y en a un.\n"
    "  --detail\n"
    "      avec --copier, sous la ligne d'un poste : une ligne par fichier d'un dossier\n"
    "      qui n'a pas été copié, avec sa raison. Rien n'est jamais effacé sur un poste.\n"
    "      Avec --ramasser, de même pour ce qui n'a pas été ramassé.\n"
    "  --vers DOSSIER\n"
    "      avec --ramasser, le dossier où ranger le travail ramassé (un sous-dossier par\n"
    "      poste) ; sans lui, « Ramassage <date> <heure> » dans vos Documents. Rien n'y\n"
    "      est jamais remplacé : un nom déjà pris reçoit un suffixe « (2) ».\n"
    "  --toujours\n"
    "      avec --copier, envoie aussi les fichiers qu'un poste a déjà (même taille, même\n"
    "      date : « déjà à jour », rien n'est envoyé sans lui).\n"
    "  --comparer\n"
    "      avec --copier, sans se fier aux dates : le fichier d'un poste qui a la même\n"
    "      taille est relu et comparé octet par octet ; identique, il est « déjà à jour »\n"
    "      (rien n'est envoyé, quelle que soit sa date), sinon il est copié. Cela coûte la\n"
    "      lecture du fichier de chaque poste. Ne va pas avec --toujours.\n"
    "  --format json\n"
    "      un objet JSON par ligne, un par poste puis un qui fait le bilan, pour un\n"
    "      script (clés et valeurs : man vitrane) ; --format texte, le défaut.\n"
    "\n"
    "Un poste ne peut être allumé que si le programme l'a déjà atteint une fois allumé\n"
    "(une copie, une vérification) : il retient alors son adresse matérielle dans\n"
    "Vitrane.adresses, à côté de Vitrane.vtq. Pour allumer la salle à 7 h 20 et y copier\n"
    "à 7 h 30, du lundi au vendredi (crontab -e, dans le dossier de Vitrane.vtq) :\n"
    "  20 7 * * 1-5  cd ~/salle && vitrane --allumer\n"
    "  30 7 * * 1-5  cd ~/salle && vitrane --copier lecon.txt\n"
    "À la fin de la leçon, pour ramener les comptes rendus des élèves :\n"
    "  cd ~/salle && vitrane --ramasser 'compte-rendu*' --vers ~/copies/lundi\n"
    "\n"
    "Statut de sortie : 0 si tout est copié (ou chaque poste prêt, allumé, ou ramassé, même\n"
    "sans rien à ramasser), 1 si une copie (ou un poste) au moins a échoué, 2 si rien n'a\n"
    "pu commencer : mauvaise utilisation, fichier à copier refusé, Vitrane.vtq\n"
    "introuvable, illisible ou sans dossier.\n"
    "Plus de détails : man vitrane\n");

// Set when the report could not be written whole: the status then says so.
bool sortieperdue = false;

// Writes in the locale's character set. Only a failed write to standard output marks the report as
// lost; a failing standard error changes nothing.
void ecrire(int fd, const QString& texte)
{
    if (!ecriretout(fd, encoder(texte)) && fd == STDOUT_FILENO)
        sortieperdue = true;
}

// One line of the report: a name holding a line break stays on its line.
void sortie(const QString& ligne)
{
    ecrire(STDOUT_FILENO, visible(ligne) + QLatin1Char('\n'));
}

// One object of the report for a script.
void sortie(const QJsonObject& objet)
{
    // JSON lines go out as UTF-8, untouched by the locale's encoding or by visible.
    if (!ecriretout(STDOUT_FILENO, json::ligne(objet)))
        sortieperdue = true;
}

void erreur(const QString& message)
{
    // The windows' messages break their lines the way their boxes want.
    QString m = message;
    // CR LF becomes LF so that visible, which keeps LF only, does not draw the CR as ■.
    m.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    ecrire(STDERR_FILENO, visible(m, true) + QLatin1Char('\n'));
}

int mauvaiseutilisation(const QString& pourquoi)
{
    // A usage error goes to standard error, the reason first and then the synopsis, and the status
    // is refus.
    ecrire(STDERR_FILENO, QStringLiteral("vitrane : %1\n").arg(visible(pourquoi)) + synopsis);
    return refus;
}

// False with the reason when the arguments say nothing sensible.
bool analyser(const QStringList& arguments, Options& o, QString& pourquoi)
{
    // After "--", every argument is a file, even one starting with "-".
    bool options = true; // until "--"
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // An empty argument is refused at once, wherever it stands.
        if (a.isEmpty()) {
            pourquoi = QStringLiteral("un argument est vide : il ne nomme aucun fichier.");
            return false;
        } else if (!options || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            o.fichiers << a;
        } else if (a == QLatin1String("--")) {
            options = false;
        } else if (a == QLatin1String("--copier") || a == QLatin1String("--verifier") ||
                   a == QLatin1String("--allumer") || a == QLatin1String("--ramasser")) {
            const Options::Mode m = a == QLatin1String("--copier")     ? Options::Copier
                                    : a == QLatin1String("--verifier") ? Options::Verifier
                                    : a == QLatin1String("--allumer")  ? Options::Allumer
                                                                       : Options::Ramasser;
            // Repeating the same mode is accepted; only two different modes are refused.
            if (o.mode != Options::Aucun && o.mode != m) {
                pourquoi = QStringLiteral(
                    "--copier, --verifier, --allumer et --ramasser ne vont pas ensemble.");
                return false;
            }
            o.mode = m;
        } else if (a == QLatin1String("--attente") || a.startsWith(QLatin1String("--attente="))) {
            QString valeur;
            // Both "--attente=90" and "--attente 90" are read. With no value and no following
            // argument, the empty value fails toInt and is refused.
            if (a.contains(QLatin1Char('=')))
                valeur = a.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                valeur = arguments[++i];
            bool ok = false;
            o.attente = valeur.toInt(&ok);
            // The value must lie in 1..3600: "--attente 0" or "--attente abc" is refused, and so
            // is a second --attente, even with a good value.
            if (!ok || o.attente < 1 || o.attente > 3600 || o.attentedonnee) {
                pourquoi = o.attentedonnee
                               ? QStringLiteral("--attente est donné deux fois.")
                               : QStringLiteral("--attente demande un nombre de secondes, de 1 à "
                                                "3600.");
                return false;
            }
            o.attentedonnee = true;
        } else if (a == QLatin1String("--identification") ||
                   a.startsWith(QLatin1String("--identification="))) {
            // A second --identification is refused whether or not it names the same file.
            if (o.identification) {
                pourquoi = QStringLiteral("--identification est donné deux fois.");
                return false;
            }
            // "--identification=" gives an empty name, which is refused below like a missing one.
            if (a.contains(QLatin1Char('=')))
                o.identification = a.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                o.identification = arguments[++i];
            if (!o.identification || o.identification->isEmpty()) {
                pourquoi = QStringLiteral("--identification demande le nom d'un fichier.");
                return false;
            }
        } else if (a == QLatin1String("--vers") || a.startsWith(QLatin1String("--vers="))) {
            if (o.vers) {
                pourquoi = QStringLiteral("--vers est donné deux fois.");
                return false;
            }
            if (a.contains(QLatin1Char('=')))
                o.vers = a.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                o.vers = arguments[++i];
            if (!o.vers || o.vers->isEmpty()) {
                pourquoi = QStringLiteral("--vers demande un dossier.");
                return false;
            }
        } else if (a == QLatin1String("--format") || a.startsWith(QLatin1String("--format="))) {
            QString valeur;
            if (a.contains(QLatin1Char('=')))
                valeur = a.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                valeur = arguments[++i];
            // With no value, the empty string is neither "json" nor "texte" and is refused.
            if (o.formatdonne ||
                (valeur != QLatin1String("json") && valeur != QLatin1String("texte"))) {
                pourquoi = o.formatdonne
                               ? QStringLiteral("--format est donné deux fois.")
                               : QStringLiteral("--format demande « texte » ou « json ».");
                return false;
            }
            o.json = valeur == QLatin1String("json");
            o.formatdonne = true;
        } else if (a == QLatin1String("--detail")) {
            o.detail = true;
        } else if (a == QLatin1String("--toujours")) {
            o.toujours = true;
        } else if (a == QLatin1String("--comparer")) {
            o.comparer = true;
        } else if (a == QLatin1String("--aide") || a == QLatin1String("--help")) {
            o.aide = true;
        } else if (a == QLatin1String("--version")) {
            o.version = true;
        } else {
            // A value glued to an option that takes none is not a misspelt option.
            const QString nom = a.section(QLatin1Char('='), 0, 0);
            // "--detail=1" names a known flag given a value and is reported as such; "--foo=1" is
            // an unknown option.
            const bool sansvaleur =
                a.contains(QLatin1Char('=')) &&
                QStringList{QStringLiteral("--copier"),   QStringLiteral("--verifier"),
                            QStringLiteral("--allumer"),  QStringLiteral("--ramasser"),
                            QStringLiteral("--detail"),   QStringLiteral("--toujours"),
                            QStringLiteral("--comparer"), QStringLiteral("--aide"),
                            QStringLiteral("--help"),     QStringLiteral("--version")}
                    .contains(nom);
            if (!sansvaleur)
                pourquoi = QStringLiteral("option inconnue « %1 ».").arg(a);
            else if (nom == QLatin1String("--copier"))
                pourquoi = QStringLiteral("--copier ne prend pas de valeur (« %1 ») : les fichiers "
                                          "à copier se donnent après lui, séparés par des "
                                          "espaces.")
                               .arg(a);
            else
                pourquoi = QStringLiteral("%1 ne prend pas de valeur (« %2 »).").arg(nom, a);
            return false;
        }
    }
    // Once the loop has passed, help or version wins over every later check: "--aide --allumer x"
    // still prints the help.
    if (o.aide || o.version)
        return true;
    // The checks run in order and only the first failure is reported; files given without a mode
    // point the user to --copier.
    if (o.mode == Options::Aucun)
        pourquoi = o.fichiers.isEmpty()
                       ? QStringLiteral("--copier, --verifier, --allumer ou --ramasser est "
                                        "attendu.")
                       : QStringLiteral("--copier est attendu avant les fichiers à copier.");
    else if (o.mode == Options::Copier && o.fichiers.isEmpty())
        pourquoi = QStringLiteral("--copier demande au moins un fichier ou un dossier à copier.");
    else if (o.mode == Options::Ramasser && o.fichiers.isEmpty())
        pourquoi = QStringLiteral("--ramasser demande au moins un nom ou un motif à ramasser "
                                  "(« *.odt », « compte-rendu* »).");
    else if (o.mode != Options::Copier && o.mode != Options::Ramasser && o.detail)
        pourquoi = QStringLiteral("--detail ne va qu'avec --copier ou --ramasser.");
    else if (o.mode != Options::Ramasser && o.vers)
        pourquoi = QStringLiteral("--vers ne va qu'avec --ramasser.");
    else if (o.mode != Options::Copier && o.toujours)
        pourquoi = QStringLiteral("--toujours ne va qu'avec --copier.");
    else if (o.mode != Options::Copier && o.comparer)
        pourquoi = QStringLiteral("--comparer ne va qu'avec --copier.");
    // One sends everything, the other reads back to send less: asking both is a mistake.
    else if (o.toujours && o.comparer)
        pourquoi = QStringLiteral("--toujours et --comparer ne vont pas ensemble : --toujours "
                                  "envoie tout, --comparer n'envoie que ce qui diffère.");
    else if (o.mode == Options::Verifier && !o.fichiers.isEmpty())
        pourquoi =
            QStringLiteral("--verifier ne prend pas de fichier (« %1 »).").arg(o.fichiers.first());
    else if (o.mode == Options::Allumer && !o.fichiers.isEmpty())
        pourquoi =
            QStringLiteral("--allumer ne prend pas de fichier (« %1 »).").arg(o.fichiers.first());
    else if (o.mode == Options::Allumer && o.identification)
        pourquoi = QStringLiteral("--allumer ne demande aucun compte.");
    else if (o.mode != Options::Allumer && o.attentedonnee)
        pourquoi = QStringLiteral("--attente ne va qu'avec --allumer.");
    // Success means an empty reason: any check that set one refuses the arguments.
    return pourquoi.isEmpty();
}

// The lines of the current folder's parameter file, which is never created here: a
// command run in the wrong folder must not leave an empty one behind.
bool lirelignes(Lignes& lignes)
{
    // The file is looked for in the current folder, as the window does at start.
    Module1 module(Module1::dossiercourant());
    module.creer = false;
    Parametres parametres(module);
    // A missing folder is reported as the file not being found in the current folder; any other
    // error uses the windows' reading message.
    if (Erreur e = parametres.charger()) {
        if (e.cause == Cause::DossierIntrouvable)
            erreur(QStringLiteral("Le fichier des chemins « %1 » est introuvable dans « %2 ».")
                       .arg(module.nomfic, QDir::currentPath()));
        else
            erreur(messagelecture(module.chemin(), e));
        return false;
    }
    // The list keeps one entry per station line, empty ones included, because later code indexes
    // it by the station number minus one.
    lignes = parametres.pourcopie();
    return true;
}

// What every mode runs with, set up once: the stop by Ctrl+C or SIGTERM, the run's
// credentials (those given, if any), the room's address book, and the roads to the
// stations, which learn the address of each one reached.
struct Contexte {
    // Given credentials are registered as known before any road is used, and the road is linked to
    // the current folder's address book so it can record the stations it reaches.
    explicit Contexte(const std::optional<Identite>& identite)
        : carnet(Module1::dossiercourant()), transport(&identites)
    {
        if (identite)
            identites.setconnue(*identite);
        transport.carnet = &carnet;
    }
    // Members are built in this order: the signal handlers are installed first and restored last,
    // after the roads and the book are gone.
    Interruption interruption;
    Identites identites;
    Carnet carnet;
    TransportReseau transport;
};

// Runs the session's round in the program's one event loop, until it has ended; Ctrl+C
// and SIGTERM stop it cleanly.
void attendre(SessionCopie& session, Interruption& interruption)
{
    // Ctrl+C calls the session's annuler rather than quitting the loop; only finie ends the loop.
    QObject::connect(&interruption, &Interruption::demandee, &session, &SessionCopie::annuler);
    // The connection is queued, so a finie sent before exec starts is still delivered once the
    // loop runs, and quit then ends it.
    QObject::connect(&session, &SessionCopie::finie, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    // A session that is already over never enters the loop.
    if (session.encours())
        QCoreApplication::exec();
}

// A copy, or a collection, `lancer` starting the session's first round.
int copier(Contexte& c, const Lignes& lignes, bool identite, bool detail, bool enjson,
           bool toujours, const std::function<void(SessionCopie&)>& lancer, bool ramasser = false)
{
    Interruption& interruption = c.interruption;
    // The session uses the context's roads and credentials, so an account given on the command
    // line is known before any share asks for one.
    SessionCopie session(c.transport, &c.identites);
    session.toujours = toujours;
    // The terminal exists only when no account was given and one can be opened. The progress
    // object is created at the start of each round.
    std::unique_ptr<Terminal> terminal;
    std::unique_ptr<Avancement> avancement;
    // Without an account given, asked on the terminal, if there is one.
    if (!identite && (terminal = Terminal::ouvrir())) {
        // Asked on the main thread, which then draws nothing over the question.
        session.questionner();
        QObject::connect(&session, &SessionCopie::identitedemandee,
                         [&](const QString& station, const QString& partage, bool) {
                             // Once a signal has come, any question is answered with no account,
                             // without asking the user.
                             if (interruption.recue())
                                 return session.repondre(std::nullopt);
                             // The progress line is erased first, so the question starts on a
                             // clean line.
                             if (avancement)
                                 avancement->effacer();
                             session.repondre(
                                 terminal->demander(station, partage, interruption.fd()));
                         });
    }
    // A script's objects have no progress between them.
    if (!enjson && ::isatty(STDOUT_FILENO))
        QObject::connect(&session, &SessionCopie::tourcommence, [&] {
            // Each new round replaces the previous progress object; progress is drawn only when
            // standard output is a terminal.
            avancement = std::make_unique<Avancement>(session, STDOUT_FILENO);
        });
    bool refusee = false;
    // A refusal, whatever its motive, ends the loop at once and makes the status refus.
    QObject::connect(&session, &SessionCopie::refusee, [&](const SessionCopie::Refus& r) {
        refusee = true;
        if (r.motif == SessionCopie::Refus::Source)
            erreur(messagesource(r.source, r.erreur));
        else if (r.motif == SessionCopie::Refus::Casse)
            erreur(messagecasse(r.noms) +
                   QStringLiteral(" Donnez-les un par un ou renommez-l'un d'eux."));
        else if (r.motif == SessionCopie::Refus::MotifRefuse)
            erreur(QStringLiteral("Motif refusé : %1.").arg(r.erreur.detail));
        else
            erreur(QStringLiteral("Aucun dossier de destination n'est indiqué dans Vitrane.vtq : "
                                  "rien n'a été %1.")
                       .arg(ramasser ? QStringLiteral("ramassé") : QStringLiteral("copié")));
        QCoreApplication::quit();
    });
    lancer(session);
    attendre(session, interruption);
    // A refused session prints nothing on standard output.
    if (refusee)
        return refus;
    // Stopped before any round: nothing was copied.
    if (session.rapport().lignes.isEmpty())
        return echec;
    // The progress object is destroyed before the report, and its destructor blanks the line so
    // the first report line is not written over it.
    avancement.reset();

    const RapportCopie& rapport = session.rapport();
    // One failed line is enough to make the status echec.
    const int statut = rapport.echecs() == 0 ? reussite : echec;
    if (enjson) {
        // l.poste counts from 1, hence the -1 to find the line's text.
        for (const LigneRapport& l : rapport.lignes)
            sortie(rapport.ramassage ? json::ramassage(l, lignes[l.poste - 1])
                                     : json::copie(l, lignes[l.poste - 1]));
        sortie(json::bilancopie(rapport, statut));
        return statut;
    }
    for (const LigneRapport& l : rapport.lignes) {
        QString resultat = l.resultat;
        // Without --detail, a result's pointer to its details becomes "voir --detail", naming the
        // option that shows them.
        if (!detail)
            resultat.replace(LigneRapport::voirdetail(), QStringLiteral("voir --detail"));
        sortie(QStringLiteral("poste %1 : %2 : %3").arg(l.poste).arg(l.destination, resultat));
        if (detail)
            for (const QString& d : l.details)
                sortie(QStringLiteral("    ") + d);
    }
    // The summary line ends the text report; in JSON it travels as the bilan's texte.
    sortie(rapport.resume());
    // The destination folder is named only when at least one station succeeded.
    if (rapport.ramassage && rapport.reussis() > 0)
        sortie(QStringLiteral("Ramassé dans « %1 ».").arg(rapport.vers));
    return statut;
}

int verifier(Contexte& c, const Lignes& lignes, bool enjson)
{
    // Never a question: a share that refuses guests says so, unless an account was given.
    SessionCopie session(c.transport, &c.identites);
    // As the paths window checks its lines without a file chosen.
    if (session.verifier(lignes)) {
        // Reached when verifier found no line naming a destination folder.
        erreur(QStringLiteral(
            "Aucun dossier de destination n'est indiqué dans Vitrane.vtq : rien n'a été vérifié."));
        return refus;
    }
    attendre(session, c.interruption);

    int prets = 0;
    // Results, tasks and the remis flag share one index, with one task per checked line.
    const QList<Erreur> resultats = session.resultats();
    const qsizetype n = session.taches().size();
    for (int t = 0; t < n; ++t) {
        const Tache& tache = session.taches()[t];
        // The verdict weighs the task, its result and the remis flag; ready and warning both count
        // as ready.
        const Verdict v = Verdict::de(tache, resultats[t], session.remis(t));
        prets += v.etat == Verdict::Pret || v.etat == Verdict::Avertissement;
        // tache.ligne counts from 0, so the station number is one more.
        if (enjson)
            sortie(json::verification(tache.ligne + 1, lignes[tache.ligne], v));
        else
            sortie(QStringLiteral("poste %1 : %2 : %3")
                       .arg(tache.ligne + 1)
                       .arg(invisibles::apparent(tache.affichage), v.texte));
    }
    // Every checked line must be ready for reussite: 3 ready out of 4 gives echec.
    const int statut = prets == n ? reussite : echec;
    if (enjson)
        sortie(json::bilanverification(prets, int(n), statut));
    return statut;
}

int allumer(Contexte& c, const Lignes& lignes, int attente, bool enjson)
{
    Carnet& carnet = c.carnet;
    // Warnings about the address book go to standard error before anything is woken.
    for (const QString& a : carnet.avertissements())
        erreur(a);
    // The machines of the room, in line order, each once.
    QList<allumage::Hote> hotes;
    QList<int> premieres;
    for (int i = 0; i < static_cast<int>(lignes.size()); ++i) {
        if (lignes[i].trimmed().isEmpty())
            continue;
        // A line's host is found by building that line's check task and reading its destination;
        // lines that name no host are skipped.
        const std::optional<allumage::Hote> h =
            allumage::hote(tacheverification(i, lignes[i], {}).dest);
        if (h && !hotes.contains(*h)) {
            hotes << *h;
            premieres << i;
        }
    }
    if (hotes.isEmpty()) {
        erreur(QStringLiteral("Aucun poste du réseau n'est indiqué dans Vitrane.vtq : rien n'a "
                              "été allumé."));
        return refus;
    }
    // The wait in seconds given to Reveil is 180 unless --attente set a value from 1 to 3600.
    Reveil reveil(hotes, carnet, attente);
    QObject::connect(&c.interruption, &Interruption::demandee, &reveil, &Reveil::annuler);
    QObject::connect(&reveil, &Reveil::fin, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    reveil.demarrer();
    // exec is always entered here and only fin ends it; the queued quit keeps a fin sent during
    // demarrer from being lost.
    QCoreApplication::exec();

    int allumes = 0;
    const QList<Reveil::Poste> postes = reveil.postes();
    // Each result is paired with premieres by index, in the order hotes was built.
    for (int i = 0; i < postes.size(); ++i) {
        const Reveil::Etat e = postes[i].etat;
        // "Already on" and "woken" count alike; anything else is a failure.
        allumes += e == Reveil::Etat::DejaAllume || e == Reveil::Etat::Reveille;
        if (enjson)
            sortie(json::allumage(premieres[i] + 1, lignes[premieres[i]], postes[i]));
        else
            sortie(QStringLiteral("poste %1 : %2 : %3")
                       .arg(premieres[i] + 1)
                       .arg(postes[i].hote.nom, Reveil::texte(postes[i], true)));
    }
    // Every machine must be on for reussite.
    const int statut = allumes == postes.size() ? reussite : echec;
    if (enjson)
        sortie(json::bilanallumage(allumes, int(postes.size()), statut));
    return statut;
}

int traiter(const QStringList& arguments)
{
    Options o;
    QString pourquoi;
    if (!analyser(arguments, o, pourquoi))
        return mauvaiseutilisation(pourquoi);
    // Help and version need neither Vitrane.vtq nor the network.
    if (o.aide) {
        ecrire(STDOUT_FILENO, aide);
        return reussite;
    }
    if (o.version) {
        sortie(QStringLiteral("vitrane " VITRANE_VERSION));
        return reussite;
    }

    std::optional<Identite> identite;
    // The account file is read before anything else, and a bad one stops the run with refus.
    if (o.identification) {
        identite = compte::lire(*o.identification, pourquoi);
        if (!identite) {
            erreur(pourquoi);
            return refus;
        }
    }
    if (o.mode == Options::Ramasser) {
        // Each pattern is checked before Vitrane.vtq is read, so a bad one is a usage error.
        for (const QString& m : o.fichiers)
            if (const QString r = ramassage::refusmotif(m); !r.isEmpty())
                return mauvaiseutilisation(QStringLiteral("motif refusé : %1.").arg(r));
        Lignes lignes;
        if (!lirelignes(lignes))
            return refus;
        // The destination is made absolute against the current folder, so "--vers copies" means
        // ./copies; without --vers, the default folder is used.
        const QString vers = QDir::cleanPath(
            QDir::current().absoluteFilePath(o.vers.value_or(ramassage::dossierpardefaut())));
        Contexte c(identite);
        // A collection never sends anything, so toujours is false; the final true makes the
        // messages say "ramassé".
        return copier(
            c, lignes, identite.has_value(), o.detail, o.json, false,
            [&](SessionCopie& s) { s.ramasser(o.fichiers, lignes, vers); }, true);
    }
    QStringList sources;
    // For --verifier and --allumer the list is empty, so the checks below pass at once.
    for (const QString& f : o.fichiers)
        sources << cheminsource(f);
    // Sources are checked before Vitrane.vtq is read, so a missing file is reported even when run
    // from the wrong folder.
    if (const SessionCopie::Refus r = SessionCopie::controler(sources)) {
        erreur(messagesource(r.source, r.erreur));
        return refus;
    }
    // Two sources with the same name would land on one path on each station, so "a/x.txt" together
    // with "b/x.txt" is refused.
    if (const QString nom = nomendouble(sources); !nom.isEmpty()) {
        erreur(QStringLiteral("Plusieurs fichiers à copier s'appellent « %1 » : sur chaque poste, "
                              "le dernier remplacerait les autres. Donnez-les un par un ou "
                              "renommez-les.")
                   .arg(nom));
        return refus;
    }
    Lignes lignes;
    if (!lirelignes(lignes))
        return refus;
    // The context is built only after the lines are read, so the signal handlers and the address
    // book are set up only for a run that can go ahead.
    Contexte c(identite);
    if (o.mode == Options::Allumer)
        return allumer(c, lignes, o.attente, o.json);
    return o.mode == Options::Copier
               ? copier(c, lignes, identite.has_value(), o.detail, o.json, o.toujours,
                        [&](SessionCopie& s) {
                            // comparer is set before copier starts the session's first round.
                            s.comparer = o.comparer;
                            s.copier(sources, lignes);
                        })
               : verifier(c, lignes, o.json);
}

} // namespace

int executer(const QStringList& arguments)
{
    // A reader that goes away (vitrane ... | head) makes a write fail, which the status
    // then tells, rather than a signal ending the program mid-copy.
    ::signal(SIGPIPE, SIG_IGN);
    // traiter's status stands unless part of the report was lost.
    const int statut = traiter(arguments);
    if (!sortieperdue)
        return statut;
    // A script that reads nothing must not take a lost report for a success.
    erreur(QStringLiteral("vitrane : le compte rendu n'a pas pu être écrit en entier sur la "
                          "sortie standard."));
    // A lost report turns a success into echec but keeps a refus or echec already set.
    return statut == reussite ? echec : statut;
}

} // namespace lignedecommande
