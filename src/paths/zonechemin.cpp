/*
 * Edits one destination line through a validator that refuses input, giving a reason, when it
 * would add an invisible character, bring in a character outside the stations' code page, or make
 * the line longer than its ceiling. After each accepted change, the widget records the accepted
 * text and lowers its ceiling toward the typing limit, so a longer text put in by mettre may only
 * shrink. A refusal shows its reason as a tooltip under the line and emits refusee.
 */
#include "zonechemin.h"

#include "codepage.h"
#include "copy/invisibles.h"
#include "messages/textes.h"

#include <QKeyEvent>
#include <QToolTip>
#include <QValidator>
#include <algorithm>

class ValidateurChemin : public QValidator {
public:
    ValidateurChemin(int limite, ZoneChemin* zone) : QValidator(zone), limite_(limite), zone_(zone)
    {
    }

    State validate(QString& texte, int&) const override
    {
        // An invisible character is never typed nor pasted; those the line already holds
        // (read from the file, shown by their signs) stay, and typing beside them goes on.
        const QString compose = invisibles::reel(texte).normalized(QString::NormalizationForm_C);
        // Counting rather than testing keeps the invisible characters the line already holds: an
        // edit is refused only when it brings more of them than the last accepted text had.
        if (invisibles(compose) > invisibles(zone_->accepte_))
            return refuser(QStringLiteral("Un caractère invisible (caractère de contrôle, espace "
                                          "insécable, césure) ne peut pas être tapé dans un "
                                          "chemin : il est refusé."));
        if (const auto u = codepage::horscodepage(compose))
            return refuser(QStringLiteral("« %1 » ne peut pas être gardé dans le fichier des "
                                          "chemins Vitrane.vtq : ce caractère est refusé.")
                               .arg(QString::fromUcs4(&*u, 1)));
        // A longer line read from the file stays; typing may only make it shorter.
        if (compose.toUcs4().size() > zone_->plafond_)
            return refuser(QStringLiteral("Cette ligne garde %1 caractères au plus.").arg(limite_));
        return Acceptable;
    }

private:
    static qsizetype invisibles(const QString& texte)
    {
        return std::count_if(texte.begin(), texte.end(), &invisibles::invisible);
    }

    State refuser(const QString& raison) const
    {
        zone_->refus_ = textes::francais(raison);
        return Invalid;
    }

    int limite_;
    ZoneChemin* zone_;
};

namespace {
qsizetype longueur(const QString& texte)
{
    return texte.normalized(QString::NormalizationForm_C).toUcs4().size();
}
} // namespace

ZoneChemin::ZoneChemin(int limite, QWidget* parent)
    : QLineEdit(parent), limite_(limite), plafond_(limite)
{
    setValidator(new ValidateurChemin(limite, this));
    connect(this, &QLineEdit::textChanged, this, [this] {
        accepte_ = reel();
        // The ceiling never rises through typing and never falls below the limit: with limit 50
        // and a 60-character text from mettre, shortening it to 55 gives 55, and then shortening
        // it to 45 gives 50.
        plafond_ = std::max<qsizetype>(limite_, std::min(plafond_, longueur(accepte_)));
    });
    connect(this, &QLineEdit::inputRejected, this, [this] {
        QToolTip::showText(mapToGlobal(QPoint(0, height())), refus_, this);
        emit refusee(refus_);
    });
}

void ZoneChemin::mettre(const QString& texte)
{
    plafond_ = std::max<qsizetype>(limite_, longueur(texte));
    setText(invisibles::apparent(texte));
}

QString ZoneChemin::reel() const
{
    return invisibles::reel(text());
}

void ZoneChemin::keyPressEvent(QKeyEvent* e)
{
    const Qt::KeyboardModifiers m = e->modifiers();
    // Alt or Meta with a printable character, and without Ctrl, is ignored and left to the parent
    // widget instead of being typed.
    if ((m & (Qt::AltModifier | Qt::MetaModifier)) && !(m & Qt::ControlModifier) &&
        !e->text().isEmpty() && e->text().at(0).isPrint()) {
        e->ignore();
        return;
    }
    QLineEdit::keyPressEvent(e);
}
