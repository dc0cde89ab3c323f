/*
 * Listens on port 445 of the given address and accepts connections on a thread of its own, keeping
 * each one open and unanswered until destruction.
 */
#include "muet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

Muet::Muet(const char* adresse)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int un = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &un, sizeof un);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(445);
    ::inet_pton(AF_INET, adresse, &a.sin_addr);
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 64) == 0;
    if (!ok_)
        return;
    fil_ = std::thread([this] {
        while (!fin_) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c >= 0) {
                clients_.push_back(c);
                ++connexions_;
            }
        }
    });
}

Muet::~Muet()
{
    // Shutting the listening socket down wakes the blocked accept, so the thread sees fin_ and can
    // be joined.
    fin_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (fil_.joinable())
        fil_.join();
    for (int c : clients_)
        ::close(c);
}
