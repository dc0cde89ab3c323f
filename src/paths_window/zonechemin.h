#pragma once

#include <QLineEdit>
#include <utility>

// One line of the paths window. What it refuses, typed or pasted, is refused with its
// reason shown beside the line: a character the parameter file cannot keep, a control
// character, a character past the line's length. Text put in by the program (read from
// the file) is kept whole, whatever its length.
class ZoneChemin : public QLineEdit {
    Q_OBJECT
public:
    ZoneChemin(int limite, QWidget* parent);

    // Text from the program: kept whole, even past the typing limit; its invisible
    // characters are shown by their signs (see invisibles.h).
    void mettre(const QString& texte);
    // The line's text as it is kept: its own characters where the signs show.
    QString reel() const { return reel_; }
    // Why the last input was refused.
    QString refus() const { return refus_; }

signals:
    void refusee(const QString& raison);

protected:
    // Alt with a letter that no shortcut takes is not typing: nothing goes into the line.
    void keyPressEvent(QKeyEvent* e) override;

private:
    friend class ValidateurChemin;
    // The bubble that says why, shown where it covers no button of the window.
    void placerbulle();
    // Where an edit of the shown text begins, and what it puts there.
    std::pair<qsizetype, QString> partie(const QString& affiche) const;
    // The text kept for a shown text that differs from the last by one edit.
    QString reelde(const QString& affiche) const;

    QString refus_;
    // The text as kept: while an edit is validated, text() is already the new one.
    QString reel_;
    int limite_;
    // The longest the line may be: its typing limit, or more while it holds a longer text
    // from the program, which typing may only shorten.
    qsizetype plafond_;
};
