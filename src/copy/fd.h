#pragma once

#include <cerrno>
#include <cstdint>
#include <unistd.h>

// A file descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& autre) noexcept : fd_(autre.release()) {}
    Fd& operator=(Fd&& autre) noexcept
    {
        if (this != &autre)
            reset(autre.release());
        return *this;
    }
    int get() const { return fd_; }
    void reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Hands the descriptor on; it is no longer closed here.
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Writes all `taille` bytes of `donnees`, again after an interruption. False on a failure,
// errno telling why.
inline bool ecriretout(int fd, const char* donnees, std::int64_t taille)
{
    while (taille > 0) {
        const ssize_t n = ::write(fd, donnees, static_cast<size_t>(taille));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        donnees += n;
        taille -= n;
    }
    return true;
}
