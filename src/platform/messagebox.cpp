/*
 * Shows a modal Qt message box from a style number in the platform's encoding and returns the
 * answer number of the button pressed. The icon bits and button bits are decoded separately, and
 * each Qt button is paired with the answer it stands for, so the same list serves for the default
 * button and for the result. The text's line breaks are normalised first, and the label is widened
 * so each line fits on one line of the box.
 */
#include "messagebox.h"

#include "dialogs.h"
#include "messages/textes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

// A LF or a CR ends a line; when the other character of the pair follows at once, it is swallowed.
// So "a\r\nb" and "a\n\rb" both give "a\nb", while "a\n\nb" keeps two breaks.
QString lignesaffichees(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            const QChar autre = c == QLatin1Char('\n') ? QLatin1Char('\r') : QLatin1Char('\n');
            if (i + 1 < text.size() && text[i + 1] == autre)
                ++i;
            out += QLatin1Char('\n');
        } else {
            out += c;
        }
    }
    return out;
}

int MessageBox(QWidget* parent, const QString& text, int style, const std::optional<QString>& title)
{
    // With no parent given, the active window, if any, becomes the box's parent.
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setTextFormat(Qt::PlainText);
    box.setText(lignesaffichees(text));
    box.setWindowTitle(title ? *title : textes::titreprogramme());

    // Bits 4 to 6 hold the icon: 16 critical, 32 question, 48 exclamation shown as a warning, 64
    // information; any other value shows none.
    switch (style & 0x70) {
    case 16:
        box.setIcon(QMessageBox::Critical);
        break;
    case 32:
        box.setIcon(QMessageBox::Question);
        break;
    case 48:
        box.setIcon(QMessageBox::Warning);
        break;
    case 64:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
    }

    struct Bouton {
        QMessageBox::StandardButton qt;
        int reponse;
    };
    QList<Bouton> boutons;
    // The low four bits choose the buttons; the list order is the order the default index counts
    // in, and unknown values fall back to OK alone.
    switch (style & 0x0F) {
    case 1:
        boutons = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}};
        break;
    case 2:
        boutons = {{QMessageBox::Abort, vbAbort},
                   {QMessageBox::Retry, vbRetry},
                   {QMessageBox::Ignore, vbIgnore}};
        break;
    case 3:
        boutons = {
            {QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
        break;
    case 4:
        boutons = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}};
        break;
    case 5:
        boutons = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}};
        break;
    default:
        boutons = {{QMessageBox::Ok, vbOK}};
    }
    QMessageBox::StandardButtons ensemble;
    for (const Bouton& b : boutons)
        ensemble |= b.qt;
    box.setStandardButtons(ensemble);
    // Bits 8 and 9 give the default button's index, capped at the last button: vbYesNo +
    // vbDefaultButton2 is 4 + 256, so index 1, No; with vbOKOnly the same flag gives min(1, 0) =
    // 0, OK.
    const int defaut = std::min<int>((style >> 8) & 3, static_cast<int>(boutons.size()) - 1);
    box.setDefaultButton(boutons[defaut].qt);

    // Each line of the text on one line of the box, as far as the screen allows: the
    // help texts were laid out line by line.
    if (auto* etiquette = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        const QFontMetrics fm(etiquette->font());
        int large = 0;
        for (const QString& ligne : box.text().split(QLatin1Char('\n')))
            large = std::max(large, fm.horizontalAdvance(ligne));
        const QScreen* ecran = box.screen();
        // The label is at most 80 % of the screen's available width, or 800 pixels with no screen;
        // 4 pixels are added beyond the widest line.
        const int maximum = ecran ? ecran->availableGeometry().width() * 8 / 10 : 800;
        etiquette->setMinimumWidth(std::min(large + 4, maximum));
    }
    box.exec();
    // The clicked Qt button is mapped back to its answer through the same list.
    const QMessageBox::StandardButton presse = box.standardButton(box.clickedButton());
    for (const Bouton& b : boutons)
        if (b.qt == presse)
            return b.reponse;
    // Closed without a button: the box's escape answer.
    return boutons.size() == 1 ? boutons[0].reponse : boutons.back().reponse;
}
