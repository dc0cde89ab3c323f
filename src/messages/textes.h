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

QString apropos();
QString titreapropos();

// The example station name that the paths help shows in both its places.
QString posteexemple();

} // namespace textes
