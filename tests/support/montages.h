#pragma once

#include <QString>

// Real file-system failures for tests run as root, where permission bits stop nothing:
// a small or read-only filesystem mounted in a mount namespace of the test's own.
namespace montages {

// Enters a private mount namespace once; false where the system refuses (not root).
bool disponibles();
// A tmpfs of `octets` bytes on `dossier`.
bool tmpfs(const QString& dossier, qint64 octets);
// Makes the filesystem on `dossier` read-only (true) or writable again.
bool lectureseule(const QString& dossier, bool ro);
bool demonter(const QString& dossier);
// The folder `source` seen again on `dossier` (a bind mount).
bool lier(const QString& source, const QString& dossier);

} // namespace montages
