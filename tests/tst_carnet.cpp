// What the program learns of the stations' hardware addresses and keeps for a room: the
// neighbour and mount tables read, the magic packet, and the file that keeps them.
#include "network/copieur/pair.h"
#include "support/fichiers.h"
#include "support/montages.h"
#include "wake/allumage.h"
#include "wake/carnet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray arp =
    "IP address       HW type     Flags       HW address            Mask     Device\n"
    "10.42.0.5        0x1         0x2         02:42:0a:2a:00:05     *        salle0\n"
    "10.42.0.6        0x1         0x0         00:00:00:00:00:00     *        salle0\n"
    "10.42.0.7        0x1         0x6         52:54:00:aa:bb:cc     *        eth1\n"
    "10.42.0.8        0x1         0x2         00:00:00:00:00:00     *        eth1\n";

const QByteArray tablemontages =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 22 0:40 / /mnt/poste1 rw,relatime - cifs //poste1/c rw,vers=3.1.1,addr=10.42.0.5\n"
    "41 22 0:41 / /mnt/poste2 rw,relatime - nfs4 serveur2:/export rw,addr=10.42.0.9\n"
    "42 22 0:42 / /mnt/le\\040poste rw,relatime - cifs //poste3/c rw,vers=3.0\n"
    "43 40 0:43 / /mnt/poste1/local rw,relatime - tmpfs tmpfs rw\n";

// An address learned now on interface salle0. The IP defaults to the one of poste5 in the tables
// above.
allumage::Adresse adresse(const char* mac, const char* ip = "10.42.0.5")
{
    return {*allumage::mac(QString::fromLatin1(mac)), QStringLiteral("salle0"),
            QDateTime::currentDateTimeUtc(), QString::fromLatin1(ip)};
}

// The first line of a book file. The rows that lack it expect the file taken for another
// program's.
const QByteArray entete = "# Vitrane : adresses matérielles des postes\n";

} // namespace

// Pure parsing tests on given texts and temporary folders. Only pair() opens sockets, and
// dossierenlectureseule() mounts.
class TestCarnet : public QObject {
    Q_OBJECT
private slots:
    void voisin_data();
    void voisin();
    void montage_data();
    void montage();
    void paquet();
    void interfaceabsente();
    void diffusion_data();
    void diffusion();
    void pair_data();
    void pair();
    void mac_data();
    void mac();
    void retenu();
    void fichier_data();
    void fichier();
    void lien();
    void dossierenlectureseule();
};

// An empty `mac` means no address is expected for that IP.
void TestCarnet::voisin_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("interface");
    QTest::newRow("complete") << "10.42.0.5"
                              << "02:42:0a:2a:00:05"
                              << "salle0";
    QTest::newRow("incomplete: never answered") << "10.42.0.6"
                                                << ""
                                                << "";
    QTest::newRow("complete and kept") << "10.42.0.7"
                                       << "52:54:00:aa:bb:cc"
                                       << "eth1";
    QTest::newRow("an address of zeros") << "10.42.0.8"
                                         << ""
                                         << "";
    QTest::newRow("not in the table") << "10.42.0.50"
                                      << ""
                                      << "";
    // The IP must match a whole field: "10.42.0" is a prefix of the lines' addresses and still
    // finds nothing.
    QTest::newRow("a prefix of another") << "10.42.0"
                                         << ""
                                         << "";
}

void TestCarnet::voisin()
{
    QFETCH(QString, ip);
    QFETCH(QString, mac);
    QFETCH(QString, interface);
    // The table is passed as text, so the test does not depend on this computer's neighbours.
    const std::optional<allumage::Adresse> a = allumage::voisin(ip, arp);
    QCOMPARE(a.has_value(), !mac.isEmpty());
    if (a) {
        QCOMPARE(allumage::texte(a->mac), mac);
        QCOMPARE(a->interface, interface);
    }
}

void TestCarnet::montage_data()
{
    QTest::addColumn<QString>("chemin");
    QTest::addColumn<QString>("hote");
    QTest::addColumn<int>("port");
    // A CIFS mount gives port 445, an NFS one 2049. The host is taken from addr=, the address
    // actually connected to, not from the source's name.
    QTest::newRow("a share mounted, by the address connected to") << "/mnt/poste1/garvel/"
                                                                  << "10.42.0.5" << 445;
    QTest::newRow("the mount point itself") << "/mnt/poste1"
                                            << "10.42.0.5" << 445;
    QTest::newRow("NFS") << "/mnt/poste2/eleves/"
                         << "10.42.0.9" << 2049;
    // With no addr=, the host comes from the source //poste3/c. The \040 is decoded, so the path
    // with a real space matches.
    QTest::newRow("a mount point with a space, no addr=") << "/mnt/le poste/x/"
                                                          << "poste3" << 445;
    QTest::newRow("a local filesystem mounted inside a share") << "/mnt/poste1/local/x/"
                                                               << "" << 0;
    QTest::newRow("a local disk") << "/home/prof/"
                                  << "" << 0;
    // /mnt/poste10 starts with /mnt/poste1 but is not under it. The match must end at a path
    // separator.
    QTest::newRow("a name that only starts like a mount point") << "/mnt/poste10/"
                                                                << "" << 0;
}

void TestCarnet::montage()
{
    QFETCH(QString, chemin);
    QFETCH(QString, hote);
    QFETCH(int, port);
    const std::optional<allumage::Hote> h = allumage::hotemontage(chemin, tablemontages);
    QCOMPARE(h.has_value(), !hote.isEmpty());
    if (h) {
        QCOMPARE(h->nom, hote);
        QCOMPARE(int(h->port), port);
    }
}

void TestCarnet::paquet()
{
    // Six bytes are given as hex; any six would do.
    const QByteArray m = QByteArray::fromHex("02420a2a0005");
    const QByteArray p = allumage::paquet(m);
    // A magic packet is 6 bytes of 0xff, then the hardware address 16 times: 6 + 16 × 6 = 102.
    QCOMPARE(p.size(), 102);
    QCOMPARE(p.left(6), QByteArray(6, char(0xff)));
    for (int i = 0; i < 16; ++i)
        QCOMPARE(p.mid(6 + 6 * i, 6), m);
}

void TestCarnet::interfaceabsente()
{
    // The address book names an interface this computer does not have (a book copied from
    // another computer, a card renamed): said so, not taken for the station's silence.
    const allumage::Adresse a{QByteArray::fromHex("02420a2a0005"), "absente0",
                              QDateTime::currentDateTimeUtc(), "10.42.0.5"};
    // The missing interface is reported as its own cause, distinct from a station that does not
    // answer.
    const Erreur e = allumage::reveiller(a);
    QCOMPARE(e.cause, Cause::InterfaceAbsente);
    QCOMPARE(e.raison(), QStringLiteral("interface réseau « absente0 » absente de cet ordinateur"));
}

// The broadcast is computed as address | ~mask when none is given, or when the one given is the
// interface's own address or 0.0.0.0.
void TestCarnet::diffusion_data()
{
    QTest::addColumn<QString>("adresse"); // the interface's
    QTest::addColumn<QString>("masque");
    QTest::addColumn<QString>("donnee");   // the broadcast address it gives; empty: none
    QTest::addColumn<QString>("attendue"); // empty: no packet can go
    QTest::newRow("the broadcast the interface gives") << "10.42.0.1"
                                                       << "255.255.255.0"
                                                       << "10.42.0.255"
                                                       << "10.42.0.255";
    QTest::newRow("none given") << "10.42.0.1"
                                << "255.255.255.0"
                                << ""
                                << "10.42.0.255";
    // What glibc gives for an interface set up without one: never the teacher's own address.
    QTest::newRow("its own address given in its place") << "192.168.1.10"
                                                        << "255.255.0.0"
                                                        << "192.168.1.10"
                                                        << "192.168.255.255";
    QTest::newRow("0.0.0.0 given, a mask across bytes") << "10.0.5.7"
                                                        << "255.255.248.0"
                                                        << "0.0.0.0"
                                                        << "10.0.7.255";
    // /31 and /32 links have no host bits left for a broadcast, so no packet can go.
    QTest::newRow("a /31 link, none given") << "10.0.0.0"
                                            << "255.255.255.254"
                                            << ""
                                            << "";
    QTest::newRow("a /32, its own address given") << "10.1.2.3"
                                                  << "255.255.255.255"
                                                  << "10.1.2.3"
                                                  << "";
}

void TestCarnet::diffusion()
{
    QFETCH(QString, adresse);
    QFETCH(QString, masque);
    QFETCH(QString, donnee);
    QFETCH(QString, attendue);
    // The QCOMPARE sits in an inner lambda returning void, because on failure QCOMPARE returns,
    // which this lambda returning quint32 cannot do. Values are converted to host order so that
    // masks and ORs work on plain numbers.
    const auto ipv4 = [](const QString& t) {
        in_addr a{};
        [&] { QCOMPARE(::inet_pton(AF_INET, t.toLatin1().constData(), &a), 1); }();
        return quint32(ntohl(a.s_addr));
    };
    const std::optional<quint32> d =
        allumage::diffusion(ipv4(adresse), ipv4(masque),
                            donnee.isEmpty() ? std::nullopt : std::optional<quint32>(ipv4(donnee)));
    QCOMPARE(d.has_value(), !attendue.isEmpty());
    if (d)
        QCOMPARE(*d, ipv4(attendue));
}

namespace {

// A descriptor closed with the test.
struct Prise {
    // Closes on destruction, so sockets are released even when a QVERIFY or QSKIP returns early.
    int fd = -1;
    explicit Prise(int f) : fd(f) {}
    ~Prise()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A socket listening on a free port of 127.0.0.2, the station; its port in `port`.
int ecouter(quint16& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // INADDR_LOOPBACK + 1 is 127.0.0.2. Linux answers the whole 127/8 block on the loopback
    // interface, so a second address needs no setup.
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
    // Port 0 lets the kernel pick a free port, and getsockname reads back which one.
    socklen_t l = sizeof sa;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &l) != 0)
        return -1;
    port = ntohs(sa.sin_port);
    return fd;
}

// A socket of `famille` and `type` from 127.0.0.1, this computer, connected to 127.0.0.2
// on `port`: as IPv4, or as IPv4 addresses mapped into IPv6.
int relier(int famille, int type, quint16 port)
{
    const int fd = ::socket(famille, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int r = -1;
    if (famille == AF_INET) {
        sockaddr_in ici{}, la{};
        ici.sin_family = la.sin_family = AF_INET;
        ici.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        la.sin_port = htons(port);
        la.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
        r = ::bind(fd, reinterpret_cast<sockaddr*>(&ici), sizeof ici);
        if (r == 0)
            r = ::connect(fd, reinterpret_cast<sockaddr*>(&la), sizeof la);
    } else {
        sockaddr_in6 ici{}, la{};
        ici.sin6_family = la.sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &ici.sin6_addr);
        la.sin6_port = htons(port);
        ::inet_pton(AF_INET6, "::ffff:127.0.0.2", &la.sin6_addr);
        r = ::bind(fd, reinterpret_cast<sockaddr*>(&ici), sizeof ici);
        if (r == 0)
            r = ::connect(fd, reinterpret_cast<sockaddr*>(&la), sizeof la);
    }
    if (r != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void TestCarnet::pair_data()
{
    // This process's own connections: the station is the far end of a stream connected
    // to the port asked for, nothing else.
    QTest::addColumn<int>("famille");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("autreport");
    QTest::addColumn<QString>("adresse");
    QTest::newRow("connected to the port")
        << AF_INET << int(SOCK_STREAM) << false << QString("127.0.0.2");
    QTest::newRow("IPv6 socket, IPv4 address")
        << AF_INET6 << int(SOCK_STREAM) << false << QString("127.0.0.2");
    QTest::newRow("connected to another port") << AF_INET << int(SOCK_STREAM) << true << QString();
    // A datagram socket "connected" to the right port is not a stream, so nothing is reported.
    QTest::newRow("a datagram socket") << AF_INET << int(SOCK_DGRAM) << false << QString();
}

void TestCarnet::pair()
{
    QFETCH(int, famille);
    QFETCH(int, type);
    QFETCH(bool, autreport);
    QFETCH(QString, adresse);
    quint16 port = 0, autre = 0;
    // Two listeners get two different free ports, so `autre` never equals `port`.
    const Prise ecoute(ecouter(port)), ailleurs(ecouter(autre));
    QVERIFY(ecoute.fd >= 0 && ailleurs.fd >= 0);
    // Listening alone is no connection: before relier() there is no peer.
    QCOMPARE(adressepair(port), QString());
    const Prise relie(relier(famille, type, autreport ? autre : port));
    // Only the mapped IPv6 case may be skipped. An IPv4 failure fails the test with errno's
    // message.
    if (relie.fd < 0 && famille == AF_INET6)
        QSKIP("no IPv6 on this machine");
    QVERIFY2(relie.fd >= 0, strerror(errno));
    QCOMPARE(adressepair(port), adresse);
}

void TestCarnet::mac_data()
{
    // `lu` is the text expected back, lower case. Empty means the text must be refused: only six
    // colon-separated pairs of hex digits are accepted.
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("lu");
    QTest::newRow("lower case") << "02:42:0a:2a:00:05"
                                << "02:42:0a:2a:00:05";
    QTest::newRow("upper case") << "52:54:00:AA:BB:CC"
                                << "52:54:00:aa:bb:cc";
    QTest::newRow("five bytes") << "52:54:00:aa:bb"
                                << "";
    QTest::newRow("a single digit") << "52:54:0:aa:bb:cc"
                                    << "";
    QTest::newRow("not hexadecimal") << "52:54:00:aa:bb:zz"
                                     << "";
    QTest::newRow("dashes") << "52-54-00-aa-bb-cc"
                            << "";
}

void TestCarnet::mac()
{
    QFETCH(QString, texte);
    QFETCH(QString, lu);
    const std::optional<QByteArray> m = allumage::mac(texte);
    QCOMPARE(m.has_value(), !lu.isEmpty());
    if (m)
        QCOMPARE(allumage::texte(*m), lu);
}

void TestCarnet::retenu()
{
    // Learned by one run, known to the next one of the same room, whatever the case of the
    // station's name; another room knows nothing of it.
    QTemporaryDir salle, secours, autre;
    {
        Carnet c(salle.path(), secours.filePath("a"));
        // Learned as "Poste5" and looked up as "poste5" below: the names are matched without
        // regard to case.
        c.retenir("Poste5", adresse("02:42:0a:2a:00:05"));
        // When the room folder is writable, the book lives there under its fixed name.
        QCOMPARE(c.chemin(), salle.filePath(Carnet::nomfichier));
    }
    const Carnet c(salle.path(), secours.filePath("a"));
    const std::optional<allumage::Adresse> a = c.adresse("poste5");
    QVERIFY(a);
    QCOMPARE(allumage::texte(a->mac), "02:42:0a:2a:00:05");
    QCOMPARE(a->interface, "salle0");
    QCOMPARE(a->ip, "10.42.0.5");
    QVERIFY(c.avertissements().isEmpty());
    // Another room folder with another fallback file finds nothing.
    QVERIFY(!Carnet(autre.path(), secours.filePath("b")).adresse("poste5"));
    // Nothing left beside it.
    QCOMPARE(contenu(salle.path()), QStringList{Carnet::nomfichier});
}

void TestCarnet::fichier_data()
{
    // What the room's file holds; the station it must know after a new address is
    // learned; what the file must still hold; whether the room's file is written (or the
    // user's data folder instead); the warning.
    QTest::addColumn<QByteArray>("avant");
    QTest::addColumn<bool>("ecrit");
    QTest::addColumn<QStringList>("gardes");
    QTest::addColumn<QString>("avertissement");
    // A line with four fields and no IP address is still read, and the file is still this
    // program's, so it is written.
    QTest::newRow("a good file, a line without the IP address of older files")
        << entete + "poste1\t52:54:00:aa:bb:01\teth0\t2026-01-05T08:00:00Z\n"
        << true << QStringList{"poste1", "poste9"} << "";
    // Three lines are refused: a malformed hardware address, a garbage line and an unreadable
    // time. That is the "3" of the warning, and the good lines around them stay readable.
    QTest::newRow("bad lines among good ones")
        << entete + "poste1\t52:54:00:aa:bb:01\teth0\t2026-01-05T08:00:00Z\n"
                    "poste2\tpas-une-adresse\teth0\t2026-01-05T08:00:00Z\n"
                    "\x01\x02 garbage\n"
                    "poste3\t52:54:00:aa:bb:03\teth0\thier\n"
                    "poste4\t52:54:00:aa:bb:04\teth0\t2026-01-05T08:00:00Z\n"
        << true << QStringList{"poste1", "poste4", "poste9"} << "3 ligne(s) illisible(s)";
    // Without the header, the file is not taken for a book. Its entry for poste1 is never read,
    // and the new address goes to the fallback.
    QTest::newRow("a file of another program")
        << QByteArray("[reseau]\nposte1=52:54:00:aa:bb:01\n") << false << QStringList{"poste9"}
        << "n'est pas un fichier d'adresses de ce programme";
    // The length 10 is given because the bytes hold zeros: the pointer-only constructor would stop
    // at the first one.
    QTest::newRow("binary bytes") << QByteArray("\x7f"
                                                "ELF\x02\x01\x01\0\0\0",
                                                10)
                                  << false << QStringList{"poste9"} << "laissé tel quel";
}

void TestCarnet::fichier()
{
    QFETCH(QByteArray, avant);
    QFETCH(bool, ecrit);
    QFETCH(QStringList, gardes);
    QFETCH(QString, avertissement);
    QTemporaryDir salle, secours;
    const QString piece = salle.filePath(Carnet::nomfichier);
    ecrire(piece, avant);
    Carnet c(salle.path(), secours.filePath("adresses"));
    // contains("") is always true, so the next line checks that an empty expected warning means no
    // warning at all.
    QCOMPARE(c.avertissements().join(" ").contains(avertissement), true);
    QCOMPARE(c.avertissements().isEmpty(), avertissement.isEmpty());
    c.retenir("poste9", adresse("52:54:00:aa:bb:09"));

    // Read again by the next run: the good lines and the new one, none of the bad ones.
    const Carnet relu(salle.path(), secours.filePath("adresses"));
    // poste2 and poste3, bad lines of the room's file, must not come back even though the file was
    // rewritten.
    for (const char* s : {"poste1", "poste2", "poste3", "poste4", "poste9"})
        QCOMPARE(relu.adresse(s).has_value(), gardes.contains(s));
    if (ecrit) {
        QCOMPARE(c.chemin(), piece);
        // When the room's file is written, the fallback is not even created.
        QVERIFY(!QFile::exists(secours.filePath("adresses")));
    } else {
        // Not ours: left exactly as it was.
        QCOMPARE(lire(piece), avant);
        QCOMPARE(c.chemin(), secours.filePath("adresses"));
    }
}

void TestCarnet::lien()
{
    // A link planted under the file's name by someone else is neither read nor written
    // through: the addresses go to the user's data folder.
    // Its target is a good address book: it is still not read.
    QTemporaryDir salle, ailleurs, secours;
    const QString cible = ailleurs.filePath("cible");
    const QByteArray valide = entete + "poste7\t52:54:00:aa:bb:07\teth0\t2026-01-05T08:00:00Z\n";
    ecrire(cible, valide);
    // The link takes the book's name in the room folder, pointing at a valid book elsewhere.
    QVERIFY(QFile::link(cible, salle.filePath(Carnet::nomfichier)));
    Carnet c(salle.path(), secours.filePath("adresses"));
    QVERIFY(!c.adresse("poste7"));
    c.retenir("poste1", adresse("52:54:00:aa:bb:01"));
    // Writing poste1 must not go through the link: the target keeps its bytes, and the link stays
    // in place.
    QCOMPARE(lire(cible), valide);
    QCOMPARE(QFileInfo(salle.filePath(Carnet::nomfichier)).symLinkTarget(), cible);
    QCOMPARE(c.chemin(), secours.filePath("adresses"));
    const Carnet relu(salle.path(), secours.filePath("adresses"));
    QVERIFY(relu.adresse("poste1"));
    // The fallback holds only what this run learned, nothing from the link's target.
    QVERIFY(!relu.adresse("poste7"));
}

void TestCarnet::dossierenlectureseule()
{
    // Mounting and remounting read-only need privileges, so the test is skipped without them.
    if (!montages::disponibles())
        QSKIP("a read-only filesystem needs root");
    QTemporaryDir racine, secours;
    const QString salle = racine.filePath("salle");
    QVERIFY(QDir().mkpath(salle));
    // A tmpfs mounted over the folder lets it be made read-only without touching the real disk.
    QVERIFY(montages::tmpfs(salle, 1 << 20));
    // A file put in before the folder turns read-only, to check below that the folder ends with
    // exactly that.
    ecrire(salle + "/Vitrane.vtq", QByteArray(500, ' '));
    QVERIFY(montages::lectureseule(salle, true));
    {
        // The fallback's subfolder does not exist yet, so finding the address on the next run
        // shows it was created.
        Carnet c(salle, secours.filePath("vitrane/adresses"));
        c.retenir("poste1", adresse("52:54:00:aa:bb:01"));
        QCOMPARE(c.chemin(), secours.filePath("vitrane/adresses"));
        QVERIFY(c.avertissements().join(" ").contains("ne peuvent pas être écrites dans"));
    }
    // The next run of the same room finds it in the user's data folder.
    QVERIFY(Carnet(salle, secours.filePath("vitrane/adresses")).adresse("poste1"));
    QCOMPARE(contenu(salle), QStringList{"Vitrane.vtq"});
    // Setup is undone in reverse: writable again, then unmounted.
    QVERIFY(montages::lectureseule(salle, false));
    QVERIFY(montages::demonter(salle));
}

// No windows are involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestCarnet)
#include "tst_carnet.moc"
