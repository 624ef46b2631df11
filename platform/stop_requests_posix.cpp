#include "platform/stop_requests.h"

#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The first stop signal that came, or 0; and whether a listing is being changed.
volatile sig_atomic_t requested = 0;
volatile sig_atomic_t held = 0;

sigset_t stop_signals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal_number : STOP_SIGNALS)
        sigaddset(&signals, signal_number);
    return signals;
}

// Ends the process by the signal's default action, so that whoever started it
// sees it ended by that signal (a shell's status 128 + the signal). Only calls
// that may be made in a signal handler.
[[noreturn]] void end_by(int signal_number)
{
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    sigaction(signal_number, &usual, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);  // no default action ended it
}

void on_stop_request(int signal_number)
{
    if (requested == 0)
        requested = signal_number;
    if (held == 0)
        end_by(signal_number);
}

}  // namespace

void catch_stop_requests()
{
    struct sigaction caught {};
    caught.sa_handler = on_stop_request;
    // One request at a time; the calls a request meets while held go on as
    // though nothing had come.
    caught.sa_mask = stop_signals();
    caught.sa_flags = SA_RESTART;
    for (const int signal_number : STOP_SIGNALS) {
        struct sigaction before {};
        if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal_number, &caught, nullptr);
    }
}

void hold_stop_requests()
{
    held = 1;
    end_run_if_stop_requested();
}

void release_stop_requests()
{
    held = 0;
}

void end_run_if_stop_requested()
{
    if (requested != 0)
        end_by(requested);
}

// The stop signals are blocked from the check until pselect waits, which lets
// them in: one that comes in between ends the wait at once instead of after it.
// The pause takes what it asks for: the timers of POSIX systems are fine enough.
int pause_unless_stopped(int milliseconds)
{
    const sigset_t stops = stop_signals();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &stops, &before);
    if (requested == 0) {
        const timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
        pselect(0, nullptr, nullptr, nullptr, &pause, &before);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    end_run_if_stop_requested();
    return milliseconds;
}
