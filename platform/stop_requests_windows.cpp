#include "platform/stop_requests.h"

#include <windows.h>

#include <atomic>

namespace {

// Whether a stop came, and whether a listing is being changed. The console calls
// the handler on a thread of its own, beside the conversion's: each side sets its
// flag, then looks at the other's, so that at least one of them sees both.
std::atomic<bool> requested{false};
std::atomic<bool> held{false};

// Set by a request, so that a pause ends at once.
HANDLE stop_event = nullptr;

// As the console's own handler ends a program for Ctrl+C and Ctrl+Break.
[[noreturn]] void end_run()
{
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

// A process started with Ctrl+C ignored (as with CREATE_NEW_PROCESS_GROUP) is
// never called for it: it stays ignored. Closing the console, logging off and
// shutting down are held as Ctrl+C is, as SIGHUP is on POSIX systems; but the
// system ends the process as soon as the handler returns for them, and at the
// latest some seconds after it is called (5 for a closed console): the handler
// then waits, while the conversion finishes its listing and ends the run.
BOOL WINAPI on_console_event(DWORD event)
{
    const bool ending_session =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && !ending_session)
        return FALSE;
    requested = true;
    if (stop_event != nullptr)
        SetEvent(stop_event);
    if (!held)
        end_run();
    if (ending_session) {
        for (;;)
            Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

void catch_stop_requests()
{
    stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void hold_stop_requests()
{
    held = true;
    end_run_if_stop_requested();
}

void release_stop_requests()
{
    held = false;
}

void end_run_if_stop_requested()
{
    if (requested)
        end_run();
}

// Windows rounds a pause up to its timer's tick, 15.6 ms unless a program asked
// for a finer one: the pause is measured by the performance counter.
int pause_unless_stopped(int milliseconds)
{
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    if (stop_event == nullptr || WaitForSingleObject(stop_event, static_cast<DWORD>(milliseconds)) == WAIT_FAILED)
        Sleep(static_cast<DWORD>(milliseconds));
    end_run_if_stop_requested();
    QueryPerformanceCounter(&after);
    const long long took = (after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart;
    return took > milliseconds ? static_cast<int>(took) : milliseconds;
}
