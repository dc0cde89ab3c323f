// Copies a file, or a folder, as the program does and prints the cause's key: the copy
// engine on its own, for tst_surete to run under the shim of support/fautes.cpp.
#include "copy/copiedossier.h"
#include "copy/copiefichier.h"

#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: surete_copie SOURCE DESTINATION\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString destination = QString::fromLocal8Bit(argv[2]);
    copie::ResultatDossier r;
    const Erreur e = QFileInfo(source).isDir() ? copie::copierdossier(source, destination, {}, r)
                                               : copie::copierfichier(source, destination);
    std::printf("%s\n", e.cle().constData());
    return e ? 1 : 0;
}
