#pragma once

#include <QHashFunctions>
#include <QString>
#include <sys/types.h>

// What a destination's copies go into, as one machine: copies into one station run one
// after the other, copies into different ones side by side. It is known by a kind and a
// key within that kind, compared and hashed whole, never read back as text.
class Station {
public:
    enum class Genre : quint8 {
        Aucune,  // a line that cannot be used
        Nom,     // a network station by its name, in lower case
        Dossier, // a folder of this system, by its path
        Inode,   // a folder of this system as the system knows it: two spellings are one
        Adresse, // a network station by the address its name resolves to
    };

    Station() = default;
    static Station nom(const QString& station) { return {Genre::Nom, station.toLower()}; }
    static Station dossier(const QString& chemin) { return {Genre::Dossier, chemin}; }
    static Station inode(dev_t dev, ino_t ino)
    {
        return {Genre::Inode, QStringLiteral("%1:%2").arg(dev).arg(ino)};
    }
    static Station adresse(const QString& ip) { return {Genre::Adresse, ip}; }

    Genre genre() const { return genre_; }
    // The station's name, the folder's path, or the address, as its kind says.
    const QString& cle() const { return cle_; }
    bool vide() const { return genre_ == Genre::Aucune; }

    friend bool operator==(const Station&, const Station&) = default;
    friend size_t qHash(const Station& s, size_t graine = 0) noexcept
    {
        return qHashMulti(graine, quint8(s.genre_), s.cle_);
    }

private:
    Station(Genre genre, const QString& cle) : genre_(genre), cle_(cle) {}

    Genre genre_ = Genre::Aucune;
    QString cle_;
};
