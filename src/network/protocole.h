#pragma once

#include <QByteArray>
#include <QList>

// Lines exchanged with the network copier: words separated by tabs, each word
// percent-encoded, so that no tab or line break can hide inside one.
namespace protocole {

QByteArray ligne(const QList<QByteArray>& mots);
QList<QByteArray> mots(const QByteArray& ligne);

} // namespace protocole
