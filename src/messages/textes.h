#pragma once

#include <QString>

// The long messages of the two windows, built afresh from their pieces each time.
namespace textes {

// The program's title, shown by message boxes that have none of their own.
QString titreprogramme();

QString aide();
QString titreaide();

QString remarquechemins();
QString titreremarquechemins();

// The About text. Its contact, e-mail, organisation and date lines are the school's own
// where the system-wide file `fichier` gives them (see resources/apropos.conf).
QString fichierapropos();
QString apropos(const QString& fichier = fichierapropos());
QString titreapropos();

// A text of the program's own (not one of the texts it was given) set in French
// typography: a no-break space before « : ; ! ? » and inside « ».
QString francais(const QString& texte);

// The example station name that the paths help shows in both its places.
QString posteexemple();

} // namespace textes
