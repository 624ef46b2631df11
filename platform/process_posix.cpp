#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>

#include "platform/message.h"
#include "platform/posix_calls.h"
#include "platform/stop_requests.h"

// Puts the null device on the descriptor fd, which is closed, and so is the lowest
// free one: the open lands on it. Where it cannot, the descriptor stays closed; a
// file that takes it later is safe all the same, since no message is written to a
// stream that was closed.
static void hold_on_null_device(int fd)
{
    const int null_fd = retrying([] { return open("/dev/null", O_RDWR | O_NOCTTY); });
    if (null_fd >= 0 && null_fd != fd)
        close_descriptor(null_fd);
}

// Holds each standard stream that was closed at the start on the null device, and
// keeps messages off it.
static void hold_closed_streams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        hold_on_null_device(fd);
        if (fd == STDOUT_FILENO)
            refuse_messages_on(message_stream::output);
        if (fd == STDERR_FILENO)
            refuse_messages_on(message_stream::error);
    }
}

void start_batch()
{
    hold_closed_streams();
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    catch_stop_requests();
}

void start_reading_command()
{
    hold_closed_streams();
    signal(SIGPIPE, SIG_IGN);
}

void for_each_file_name(int argc, char* argv[], void (*take)(const char* name, argument_kind kind))
{
    for (int i = 1; i < argc; ++i)
        take(argv[i], argument_kind::file_name);
}

void for_each_argument(int argc, char* argv[], void (*take)(const char* argument))
{
    for (int i = 1; i < argc; ++i)
        take(argv[i]);
}

void for_each_match(const char* argument, void (*take)(const char* name, argument_kind kind))
{
    take(argument, argument_kind::file_name);
}
