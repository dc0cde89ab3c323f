#pragma once

#include <QObject>
#include <csignal>
#include <vector>

class QSocketNotifier;

// Ctrl+C (SIGINT), SIGTERM and the end of the session (SIGHUP) as a Qt signal on the main
// thread: the handler only writes a byte to a socket pair, which a notifier reads. A
// signal the program was started ignoring (nohup, a background job) stays ignored. One
// at a time; the former handlers come back with its end.
class Interruption : public QObject {
    Q_OBJECT
public:
    explicit Interruption(QObject* parent = nullptr);
    ~Interruption() override;
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // Readable from the first signal on, until the notifier has read it: something that
    // waits on the terminal can give up at once.
    int fd() const { return lecture_; }
    // A signal has come.
    bool recue() const { return recue_; }

signals:
    void demandee();

private:
    int lecture_ = -1;
    QSocketNotifier* notificateur_ = nullptr;
    bool recue_ = false;
    std::vector<std::pair<int, struct sigaction>> anciens_;
};
