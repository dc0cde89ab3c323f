#include "demarrage.h"

#include "messages/textes.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTranslator>

void preparer(QApplication& app)
{
    Q_INIT_RESOURCE(vitrane);
    // Only the name: a display name would be added to every window title.
    QApplication::setApplicationName(textes::titreprogramme());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vitrane32.png")));
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Tool windows must not end the program by themselves; Form1 ends it explicitly.
    QApplication::setQuitOnLastWindowClosed(false);

    auto* qt = new QTranslator(&app);
    if (qt->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
                 QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qt);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));

    // The faces the windows were drawn with; Liberation Sans has Arial's metrics.
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
}
