#include "zonechemin.h"

#include "copy/invisibles.h"
#include "messages/textes.h"
#include "paths/codepage.h"

#include <QAbstractButton>
#include <QApplication>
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
        // An invisible character, or a sign that stands for one, is never typed nor pasted;
        // those the line already holds (read from the file) stay, and typing beside them
        // goes on.
        const QString tape = zone_->partie(texte).second;
        if (std::any_of(tape.begin(), tape.end(),
                        [](QChar c) { return invisibles::invisible(c) || invisibles::signe(c); }))
            return refuser(QStringLiteral("Un caractère invisible (caractère de contrôle, espace "
                                          "insécable, césure) ne peut pas être tapé dans un "
                                          "chemin : il est refusé."));
        const QString compose = zone_->reelde(texte).normalized(QString::NormalizationForm_C);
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
    connect(this, &QLineEdit::textChanged, this, [this](const QString& affiche) {
        reel_ = reelde(affiche);
        plafond_ = std::max<qsizetype>(limite_, std::min(plafond_, longueur(reel_)));
    });
    connect(this, &QLineEdit::inputRejected, this, [this] {
        QToolTip::showText(mapToGlobal(QPoint(0, height())), refus_, this);
        placerbulle();
        emit refusee(refus_);
    });
}

void ZoneChemin::placerbulle()
{
    // The bubble is Qt's tooltip, a window of its own above all others: where it covers a
    // button ("Retour" under the last line), the first click on the button would only
    // close the bubble. It goes above the line instead.
    QWidget* bulle = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::ToolTip && w->isVisible() && w->inherits("QTipLabel"))
            bulle = w;
    if (!bulle)
        return;
    const QRect ici = bulle->frameGeometry();
    for (const QAbstractButton* b : window()->findChildren<QAbstractButton*>())
        if (b->isVisible() && QRect(b->mapToGlobal(QPoint(0, 0)), b->size()).intersects(ici)) {
            bulle->move(ici.x(), mapToGlobal(QPoint(0, 0)).y() - ici.height());
            return;
        }
}

void ZoneChemin::mettre(const QString& texte)
{
    plafond_ = std::max<qsizetype>(limite_, longueur(texte));
    // Set first: the shown text then differs from it by no edit, and textChanged keeps it.
    reel_ = texte;
    setText(invisibles::apparent(texte));
}

std::pair<qsizetype, QString> ZoneChemin::partie(const QString& affiche) const
{
    // One edit changes one stretch of the line: what is the same before and after it is
    // the line's own, with its own characters behind the signs.
    const QString avant = invisibles::apparent(reel_);
    qsizetype debut = 0;
    while (debut < avant.size() && debut < affiche.size() && avant[debut] == affiche[debut])
        ++debut;
    qsizetype fin = 0;
    while (fin < avant.size() - debut && fin < affiche.size() - debut &&
           avant[avant.size() - 1 - fin] == affiche[affiche.size() - 1 - fin])
        ++fin;
    return {debut, affiche.mid(debut, affiche.size() - debut - fin)};
}

QString ZoneChemin::reelde(const QString& affiche) const
{
    const auto [debut, tape] = partie(affiche);
    const qsizetype fin = affiche.size() - debut - tape.size();
    return reel_.left(debut) + tape + reel_.right(fin);
}

void ZoneChemin::keyPressEvent(QKeyEvent* e)
{
    const Qt::KeyboardModifiers m = e->modifiers();
    if ((m & (Qt::AltModifier | Qt::MetaModifier)) && !(m & Qt::ControlModifier) &&
        !e->text().isEmpty() && e->text().at(0).isPrint()) {
        e->ignore();
        return;
    }
    QLineEdit::keyPressEvent(e);
}
