#include "opendialog.h"

#include "dialogs.h"
#include "messagebox.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>

QString descriptionannulation(const CommonDialog& dlg)
{
    // An earlier choice stays, and "Copier" copies it: say so rather than "nothing".
    QStringList noms;
    for (const QString& f : dlg.FileNames)
        noms << QStringLiteral("« %1 »").arg(QFileInfo(f).fileName());
    if (noms.isEmpty())
        return QStringLiteral("Choix du fichier annulé : aucun fichier n'est choisi.");
    if (noms.size() == 1)
        return QStringLiteral("Choix du fichier annulé : %1 reste choisi.").arg(noms.first());
    return QStringLiteral("Choix du fichier annulé : %1 restent choisis.")
        .arg(noms.join(QStringLiteral(", ")));
}

OpenDialog::OpenDialog(QWidget* parent, const CommonDialog& dlg)
    : QFileDialog(parent), flags_(dlg.Flags)
{
    setObjectName(QStringLiteral("OpenDialog"));
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    // Names only, as the classic Open dialog shows them.
    setViewMode(QFileDialog::List);
    setFileMode((flags_ & CommonDialog::OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                                                              : QFileDialog::ExistingFile);
    const QStringList filtres = dlg.filtresqt();
    if (!filtres.isEmpty()) {
        setNameFilters(filtres);
        selectNameFilter(filtres.first());
    }
    setDirectory(dlg.InitDir.isEmpty() ? QDir::currentPath() : dlg.InitDir);
    // The initial name, a pattern included, stands selected: typing replaces it.
    if (!dlg.FileName.isEmpty()) {
        if (auto* saisie = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            saisie->setText(dlg.FileName);
            saisie->selectAll();
        }
    }

    if (flags_ & CommonDialog::OFN_READONLY) {
        // Shown ticked, as the option asks; nothing reads it afterwards.
        lectureseule_ = new QCheckBox(QStringLiteral("Lecture seule"), this);
        lectureseule_->setObjectName(QStringLiteral("lectureseule"));
        lectureseule_->setChecked(true);
        if (auto* grille = qobject_cast<QGridLayout*>(layout()))
            grille->addWidget(lectureseule_, grille->rowCount(), 0, 1, -1);
    }
}

void OpenDialog::accept()
{
    const QLineEdit* saisie = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString tape = saisie ? saisie->text().trimmed() : QString();
    // A typed pattern filters the list instead of naming a file.
    if (!tape.isEmpty() && (tape.contains(QLatin1Char('*')) || tape.contains(QLatin1Char('?'))) &&
        !tape.contains(QLatin1Char('"'))) {
        setNameFilter(tape);
        return;
    }
    if (flags_ & CommonDialog::OFN_CREATEPROMPT) {
        const QStringList fichiers = selectedFiles();
        for (const QString& f : fichiers) {
            const QFileInfo info(f);
            if (info.exists() || info.fileName().isEmpty())
                continue;
            if (!QFileInfo(info.absolutePath()).isDir())
                break; // the usual refusal below names the missing folder
            if (fichiers.size() > 1)
                break;
            const int r = MessageBox(this,
                                     QStringLiteral("%1\r\nCe fichier n'existe pas.\r\n"
                                                    "Voulez-vous le créer ?")
                                         .arg(info.fileName()),
                                     vbYesNo + vbExclamation, windowTitle());
            if (r == vbYes)
                QDialog::accept(); // the name is accepted; the file itself is not created
            return;
        }
    }
    QFileDialog::accept();
}

ErreurDialogue ShowOpen(QWidget* parent, CommonDialog& dlg)
{
    OpenDialog d(parent, dlg);
    if (d.exec() == QDialog::Accepted) {
        dlg.confirmer(d.selectedFiles());
        return {};
    }
    if (dlg.CancelError)
        return {CommonDialog::cdlCancel, descriptionannulation(dlg)};
    return {};
}
