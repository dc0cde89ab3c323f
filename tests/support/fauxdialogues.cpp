/*
 * Records each dialog call in its list, then takes the next planned answer from the front of the
 * matching queue, or a default once that queue is empty.
 */
#include "fauxdialogues.h"

int FauxDialogues::msgBox(const QString& text, int style, const std::optional<QString>& title)
{
    messages.append({text, style, title});
    // The hook sees the message already recorded.
    if (pendantmessage)
        pendantmessage(messages.last());
    if (!reponses.isEmpty())
        return reponses.takeFirst();
    // Only the low four bits of the style are compared with vbYesNo: Yes for a yes/no box, OK
    // otherwise.
    return (style & 0x0F) == vbYesNo ? vbYes : vbOK;
}

ErreurDialogue FauxDialogues::showOpen(CommonDialog& dlg)
{
    // Recorded before confirmer can change the dialog's fields.
    ouvertures.append({dlg.FileName, dlg.Filter, dlg.Flags, dlg.CancelError, dlg.InitDir});
    const std::optional<QStringList> c = choix.isEmpty() ? std::nullopt : choix.takeFirst();
    if (c) {
        dlg.confirmer(*c);
        return {};
    }
    // A planned nothing, or no plan left, cancels; only a dialog that asks for it gets the
    // cdlCancel error.
    if (dlg.CancelError)
        return {CommonDialog::cdlCancel, QStringLiteral("annulé (faux)")};
    return {};
}

DialogsCopie::Choix FauxDialogues::rapport(const RapportCopie& rapport)
{
    rapports.append(rapport);
    if (pendantrapport)
        pendantrapport(rapport);
    return reponsesrapport.isEmpty() ? Choix::Fermer : reponsesrapport.takeFirst();
}

std::optional<Identite> FauxDialogues::identification(const QString& station,
                                                      const QString& partage, bool refus)
{
    questions.append({station, partage, refus});
    return identites.isEmpty() ? std::nullopt : identites.takeFirst();
}

std::optional<DialogsCopie::DemandeRamassage> FauxDialogues::ramassage(const QString& motif,
                                                                       const QString& vers)
{
    ramassages.append({motif, vers});
    return reponsesramassage.isEmpty() ? std::nullopt : reponsesramassage.takeFirst();
}
