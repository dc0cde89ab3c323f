/*
 * Asks for a network share's domain, user name and password in a dialog built in the constructor.
 * demander creates it on the stack, runs it modally and reads the three fields back once it is
 * closed. It returns an Identite only when the user pressed OK with a user name typed, and nothing
 * otherwise. When refus is set, the explanation opens with a line saying the last credentials were
 * refused.
 */
#include "fenetreidentification.h"

#include "messages/textes.h"
#include "platform/bureau.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FenetreIdentification::FenetreIdentification(QWidget* parent, const QString& station,
                                             const QString& partage, bool refus)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FenetreIdentification"));
    setWindowTitle(QStringLiteral(" Identification "));
    bureau::boite(this, true);
    auto* disposition = new QVBoxLayout(this);
    // %1 takes the share and %2 the station, in that order of arg's arguments.
    QString texte =
        textes::francais(QStringLiteral("Le partage « %1 » de la station « %2 » demande un nom "
                                        "d'utilisateur et un mot de passe.\nIls serviront pour "
                                        "toutes les stations, jusqu'à la fin du programme."))
            .arg(partage, station);
    if (refus)
        // A server refuses a logon without saying which of the two was wrong.
        texte.prepend(textes::francais(QStringLiteral(
            "Nom ou mot de passe refusé : le serveur ne dit pas lequel des deux est faux.\n")));
    auto* explication = new QLabel(texte, this);
    explication->setObjectName(QStringLiteral("explication"));
    explication->setTextFormat(Qt::PlainText);
    explication->setWordWrap(true);
    disposition->addWidget(explication);

    auto* champs = new QFormLayout;
    // The fields are created with this dialog as parent, so they live as long as it does; demander
    // reads them after exec returns.
    domaine = new QLineEdit(this);
    domaine->setObjectName(QStringLiteral("domaine"));
    utilisateur = new QLineEdit(this);
    utilisateur->setObjectName(QStringLiteral("utilisateur"));
    motdepasse = new QLineEdit(this);
    motdepasse->setObjectName(QStringLiteral("motdepasse"));
    motdepasse->setEchoMode(QLineEdit::Password);
    champs->addRow(textes::francais(QStringLiteral("&Domaine :")), domaine);
    champs->addRow(textes::francais(QStringLiteral("&Utilisateur :")), utilisateur);
    champs->addRow(textes::francais(QStringLiteral("&Mot de passe :")), motdepasse);
    disposition->addLayout(champs);

    auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(boutons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    disposition->addWidget(boutons);
    // The user name gets the focus rather than the domain above it.
    utilisateur->setFocus();
    setMinimumWidth(420);
}

std::optional<Identite> FenetreIdentification::demander(QWidget* parent, const QString& station,
                                                        const QString& partage, bool refus)
{
    FenetreIdentification f(parent, station, partage, refus);
    // An empty user name counts as giving up even after OK; the domain and the password may be
    // empty.
    if (f.exec() != QDialog::Accepted || f.utilisateur->text().isEmpty())
        return std::nullopt;
    // Built in the order domain, user, password, which must match the member order of Identite.
    return Identite{f.domaine->text(), f.utilisateur->text(), f.motdepasse->text()};
}
