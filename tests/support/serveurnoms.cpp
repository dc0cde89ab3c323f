/*
 * A test name server on UDP: one thread runs servir(), which reads each question, answers most at
 * once, and holds those whose first label is `lent` until ouvrir() or the one-minute limit. The
 * constructor starts that thread only if the socket, the bind and the wake-up pipe all succeed.
 * Counters, the held list and the flags are shared with the test's thread under `verrou_`.
 * ouvrir() and the destructor write a byte to the pipe so that a thread blocked in poll sees the
 * change without waiting.
 */
#include "serveurnoms.h"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The first label of a question's name, and where the question ends; false for a packet
// that is not one question.
bool lire(const std::vector<unsigned char>& p, std::string& premier, size_t& fin, int& type)
{
    // A header is 12 bytes. The top bit of byte 2 marks an answer, not a question. Bytes 4 and 5
    // hold the question count, which must be exactly 1.
    if (p.size() < 12 || (p[2] & 0x80) || p[4] != 0 || p[5] != 1)
        return false;
    // The question section begins right after the 12-byte header.
    size_t i = 12;
    bool debut = true;
    while (i < p.size() && p[i] != 0) {
        const size_t n = p[i];
        // A label is at most 63 bytes. A compression pointer has its top bits set, so it is over
        // 63 and is refused here too.
        if (n > 63 || i + 1 + n > p.size())
            return false;
        if (debut)
            premier.assign(reinterpret_cast<const char*>(&p[i + 1]), n);
        debut = false;
        i += 1 + n;
    }
    // After the terminating zero byte come two bytes of type and two of class. If the zero sits at
    // index 30, the type is at 31–32, the class at 33–34, and `fin` is 35.
    if (i + 5 > p.size())
        return false;
    // Type 1 is an IPv4 address question, the only kind questions() counts.
    type = p[i + 1] << 8 | p[i + 2];
    fin = i + 5;
    return true;
}
} // namespace

ServeurNoms::ServeurNoms(const char* adresse, std::string lent) : lent_(std::move(lent))
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    ::inet_pton(AF_INET, adresse, &a.sin_addr);
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
          ::pipe2(reveil_, O_CLOEXEC) == 0;
    if (ok_)
        fil_ = std::thread([this] { servir(); });
}

// `fin_` is set under the lock before the wake-up byte, so servir() sees it on its next pass. The
// join comes before the close, so the thread never polls a descriptor already closed.
ServeurNoms::~ServeurNoms()
{
    {
        std::lock_guard g(verrou_);
        fin_ = true;
    }
    if (reveil_[1] >= 0)
        (void)!::write(reveil_[1], "x", 1);
    if (fil_.joinable())
        fil_.join();
    for (int fd : {fd_, reveil_[0], reveil_[1]})
        if (fd >= 0)
            ::close(fd);
}

int ServeurNoms::questions() const
{
    std::lock_guard g(verrou_);
    return questions_;
}

int ServeurNoms::tenues() const
{
    std::lock_guard g(verrou_);
    return static_cast<int>(tenues_.size());
}

bool ServeurNoms::expiree() const
{
    std::lock_guard g(verrou_);
    return expiree_;
}

// Without the byte, the held questions would wait for the next packet or the limit.
void ServeurNoms::ouvrir()
{
    {
        std::lock_guard g(verrou_);
        ouvert_ = true;
    }
    (void)!::write(reveil_[1], "x", 1);
}

// The answer is cut at `fin`, so any records after the question are dropped. Their counts are
// cleared below, and the question count stays at 1.
void ServeurNoms::repondre(const Question& q)
{
    std::string premier;
    size_t fin = 0;
    int type = 0;
    if (!lire(q.paquet, premier, fin, type))
        return;
    // The question itself, told there is no such name.
    std::vector<unsigned char> r(q.paquet.begin(), q.paquet.begin() + fin);
    r[2] = 0x80 | (q.paquet[2] & 0x01); // an answer, recursion as asked
    r[3] = 0x83;                        // recursion offered, no such name
    r[6] = r[7] = r[8] = r[9] = r[10] = r[11] = 0;
    ::sendto(fd_, r.data(), r.size(), 0, reinterpret_cast<const sockaddr*>(q.emetteur.data()),
             static_cast<socklen_t>(q.emetteur.size()));
}

void ServeurNoms::servir()
{
    using horloge = std::chrono::steady_clock;
    // The limit runs from the thread's start, not from each question. After it passes, every held
    // question is released on the next pass.
    const auto limite = horloge::now() + std::chrono::minutes(1);
    for (;;) {
        std::vector<Question> arepondre;
        {
            std::lock_guard g(verrou_);
            if (fin_)
                return;
            if (!tenues_.empty() && (ouvert_ || horloge::now() >= limite)) {
                // Once true, it stays true: it records that questions were released by the limit
                // rather than by ouvrir().
                expiree_ = expiree_ || !ouvert_;
                arepondre.swap(tenues_);
            }
        }
        for (const Question& q : arepondre)
            repondre(q);
        pollfd p[2] = {{fd_, POLLIN, 0}, {reveil_[0], POLLIN, 0}};
        // The +1 wakes poll just after the limit, not a truncated millisecond before it.
        const int attente = static_cast<int>(std::max<long long>(
            0,
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - horloge::now()).count() +
                1));
        // A failed poll, an interrupted one for example, just goes round again.
        if (::poll(p, 2, attente) < 0)
            continue;
        // Up to 16 wake-up bytes are drained at once, so several ouvrir() calls do not keep poll
        // waking.
        if (p[1].revents) {
            char x[16];
            (void)!::read(reveil_[0], x, sizeof x);
        }
        if (!(p[0].revents & POLLIN))
            continue;
        Question q;
        // A longer datagram is cut to 512 bytes by recvfrom, and lire() may then refuse it.
        q.paquet.resize(512);
        q.emetteur.resize(sizeof(sockaddr_in));
        socklen_t longueur = sizeof(sockaddr_in);
        const ssize_t n = ::recvfrom(fd_, q.paquet.data(), q.paquet.size(), 0,
                                     reinterpret_cast<sockaddr*>(q.emetteur.data()), &longueur);
        if (n <= 0)
            continue;
        q.paquet.resize(static_cast<size_t>(n));
        // The sender's address keeps the length the kernel gave, so sendto replies to exactly that
        // address.
        q.emetteur.resize(longueur);
        std::string premier;
        size_t fin = 0;
        int type = 0;
        if (!lire(q.paquet, premier, fin, type))
            continue;
        std::unique_lock g(verrou_);
        // A question about `lent` is counted and held while the gate is shut. After the gate opens
        // it is still counted, but answered at once.
        if (premier == lent_ && !ouvert_) {
            questions_ += type == 1;
            tenues_.push_back(std::move(q));
            continue;
        }
        if (premier == lent_)
            questions_ += type == 1;
        // The lock is released before sending, so the test's getters never wait on sendto.
        g.unlock();
        repondre(q);
    }
}
