#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A name server (DNS over UDP, port 53) that knows no name: every question is answered
// "no such name", at once, except those about `lent`, which wait until the test opens
// the gate. Never for ever: past a minute a held question is answered anyway, and
// expiree() tells it (a program that waited for the look-up fails its test rather than
// hanging it).
class ServeurNoms {
public:
    ServeurNoms(const char* adresse, std::string lent);
    ~ServeurNoms();
    ServeurNoms(const ServeurNoms&) = delete;
    ServeurNoms& operator=(const ServeurNoms&) = delete;
    bool ok() const { return ok_; }

    // How many look-ups of `lent` were asked (its address questions, the IPv4 ones).
    int questions() const;
    // Questions held at the gate.
    int tenues() const;
    bool expiree() const;
    // Answers the held questions, and every later one at once.
    void ouvrir();

private:
    struct Question {
        std::vector<unsigned char> paquet;
        std::vector<unsigned char> emetteur; // sockaddr_in
    };
    void repondre(const Question& q);
    void servir();

    int fd_ = -1;
    int reveil_[2] = {-1, -1};
    bool ok_ = false;
    std::string lent_;
    mutable std::mutex verrou_;
    bool ouvert_ = false;
    bool fin_ = false;
    bool expiree_ = false;
    int questions_ = 0;
    std::vector<Question> tenues_;
    std::thread fil_;
};
