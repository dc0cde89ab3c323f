#pragma once

#include "copiesmb.h"
#include "copy/copiedossier.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace copiesmb {

// Brings back from the station folder `url` (ending with "/") what matches `motifs` into
// the new folder `nom` inside the folder `vers` of this computer, over one connection:
// nothing on the station is written, renamed or deleted, not even a probe. Each file is
// read with large requests, written under a temporary name, flushed, dated as on the
// station, and only then named; a file that changed while it was read is not kept.
// Nothing matches: no folder is made, `resultat.ou` stays empty.
Erreur ramasser(const QString& url, const QStringList& motifs, const QString& vers,
                const QString& nom, std::optional<Identite> id, Echange& echange,
                copie::ResultatDossier& resultat);

} // namespace copiesmb
