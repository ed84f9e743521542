/*
 * Turns SIGTERM and SIGINT into a call of a given function from the event loop: the handler writes
 * a byte to one end of a socket pair, and a notifier on the other end reads it and makes the call.
 */
#include "foundation/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int s_signalSocket[2] = {-1, -1};

// Only writes a byte: the event loop does the quitting.
void signalArrived(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_signalSocket[0], &byte, 1);
}

} // namespace

bool QuitSignals::install(std::function<void()> quit)
{
    // A pair left by an earlier call is used again.
    if (s_signalSocket[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_signalSocket) != 0)
        return false;
    auto *notifier = new QSocketNotifier(s_signalSocket[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit = std::move(quit)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(s_signalSocket[1], &byte, 1);
        quit();
    });
    struct sigaction action = {};
    action.sa_handler = signalArrived;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls are started again.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}
