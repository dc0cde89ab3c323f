/*
 * Runs the program under test as a child without a display, either straight through QProcess or on
 * a pseudo-terminal through a Python script, and hands back its status, output and errors in an
 * Execution. It also makes the locale folders, parameter files and account files that the tests
 * need.
 */
#include "lignedecommande_support.h"

#include <QTemporaryDir>

#include "support/fichiers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

QProcessEnvironment environnementsansecran()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(v));
    return env;
}

Execution lancer(const QString& programme, const QStringList& arguments, const QString& dossier,
                 const std::function<void(qint64 pid)>& pendant, int delai,
                 const QProcessEnvironment& env)
{
    Execution r;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dossier);
    p.setInputChannelMode(QProcess::ManagedInputChannel);
    // A session of its own: no controlling terminal, as under cron.
    p.setChildProcessModifier([] { ::setsid(); });
    p.start(programme, arguments);
    // Not started within 30 s: the Execution is returned as made, with fini false and statut -1.
    if (!p.waitForStarted(30000))
        return r;
    // Closing its input at once gives the program end of file on stdin.
    p.closeWriteChannel();
    if (pendant)
        pendant(p.processId());
    // Past delai the run is killed; as it did not end normally, statut becomes -1.
    r.fini = p.waitForFinished(delai);
    if (!r.fini) {
        p.kill();
        p.waitForFinished(30000);
    }
    r.statut = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.sortie = p.readAllStandardOutput();
    r.erreur = p.readAllStandardError();
    return r;
}

Execution surterminal(const QStringList& conduite, const QStringList& arguments,
                      const QString& dossier, const QProcessEnvironment& env)
{
    Execution r;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dossier);
    // The script gets its own options, then "--", then the program and its arguments; a run over
    // three minutes is killed.
    p.start(QStringLiteral("python3"),
            QStringList{QStringLiteral(VITRANE_TERMINAL)} + conduite +
                QStringList{QStringLiteral("--"), QStringLiteral(VITRANE_PROGRAMME)} + arguments);
    r.fini = p.waitForFinished(180000);
    if (!r.fini) {
        p.kill();
        p.waitForFinished(30000);
    }
    r.statut = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.sortie = p.readAllStandardOutput();
    r.erreur = p.readAllStandardError();
    return r;
}

QString localeslatines()
{
    static QTemporaryDir locales;
    // The lambda runs once per process; if either localedef fails, every call returns an empty
    // string. The static folder keeps the locales until the process ends.
    static const bool faites = [] {
        for (const char* c : {"ISO-8859-1", "ISO-8859-15"}) {
            QProcess l;
            l.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("fr_FR"), QStringLiteral("-f"),
                     QString::fromLatin1(c), locales.filePath("fr_FR." + QString::fromLatin1(c))});
            if (!l.waitForFinished(120000) || l.exitCode() != 0) {
                qWarning("localedef: %s", l.readAllStandardError().constData());
                return false;
            }
        }
        return true;
    }();
    return faites ? locales.path() : QString();
}

void ecrirevtq(const QString& dossier, const QStringList& lignes)
{
    QList<QByteArray> champs;
    for (const QString& l : lignes)
        champs << l.toLatin1();
    ecrire(dossier + QStringLiteral("/Vitrane.vtq"), record(champs));
}

void ecrirecompte(const QString& chemin, const QByteArray& contenu, int mode)
{
    ecrire(chemin, contenu);
    QCOMPARE(::chmod(QFile::encodeName(chemin).constData(), static_cast<mode_t>(mode)), 0);
}

QStringList lignesde(const QByteArray& sortie)
{
    QStringList l = QString::fromUtf8(sortie).split(QLatin1Char('\n'));
    // Only one trailing empty line is dropped: "a\nb\n" gives a and b, empty output gives no line,
    // and "a\n\n" keeps an empty second line.
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}
