#include "support/run_macrolist.h"

#include <windows.h>

#include <atomic>

#include <gtest/gtest.h>

#include "support/temp_files.h"

namespace fs = std::filesystem;

namespace {

// The file's bytes, or "" when it cannot be read, as a process that ends may
// leave its files in /proc.
std::string read_file_quietly(const fs::path& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "";
    std::string bytes;
    char block[4096];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0)
        bytes.append(block, got);
    CloseHandle(file);
    return bytes;
}

// The program of the build folder, such as macrolist.exe: the tests are in a
// folder of their own there.
fs::path program_path(const std::string& program)
{
    wchar_t own[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, own, static_cast<DWORD>(std::size(own)));
    return fs::path(std::wstring(own, length)).parent_path().parent_path() / path_of(program + ".exe");
}

std::wstring wide(const std::string& utf8)
{
    return path_of(utf8).wstring();
}

// The argument as the command line carries it to CommandLineToArgvW and the C
// runtime: in quotes, with the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring line = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    return line + L"\"";
}

// A file the child writes one of its streams to, inherited by it.
HANDLE capture_file(const fs::path& path)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// What the pipe brings until its writers have closed it, or until the deadline:
// it is read only when it holds bytes, so that a run that hangs holds no read up.
std::string read_until_end(HANDLE pipe, HANDLE process, std::chrono::steady_clock::time_point deadline)
{
    std::string bytes;
    char block[65536];
    for (;;) {
        DWORD waiting = 0, got = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr))
            return bytes;  // every writer has closed it, and it is empty
        if (waiting > 0) {
            if (!ReadFile(pipe, block, waiting < sizeof block ? waiting : sizeof block, &got, nullptr))
                return bytes;
            bytes.append(block, got);
        } else if (WaitForSingleObject(process, 1) == WAIT_TIMEOUT &&
                   std::chrono::steady_clock::now() >= deadline) {
            return bytes;
        }
    }
}

// Lines as they end on POSIX systems; a line feed without its carriage return shows.
std::string with_line_feeds(const std::string& text)
{
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            lines += "<LF without CR>";
        lines += text[i];
    }
    return lines;
}

// Starts the run with its standard output on out (INVALID_HANDLE_VALUE: none) and
// its error on err; null when it cannot be started, or asks for what only POSIX
// systems offer. The child inherits these handles and no other, whatever else of
// the test's is inheritable at the time, as a run started from another thread.
HANDLE spawn_run(const fs::path& dir, const std::vector<std::string>& arguments, const run_options& options,
                 HANDLE out, HANDLE err, const std::string& marker = "")
{
    if (options.out == output_to::full_device || options.error_to_full_device ||
        options.file_size_limit >= 0 || options.open_file_limit >= 0 || !options.wrapper.empty() ||
        !options.environment.empty()) {
        ADD_FAILURE() << "this run needs what only POSIX systems offer";
        return nullptr;
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE null_input =
        CreateFileW(options.input.empty() ? L"NUL" : options.input.c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    // The program reads its arguments after the first word of its command line,
    // which may name the run instead of the program, so that it can be found.
    const std::wstring program = program_path(options.program).wstring();
    std::wstring line = marker.empty() ? quoted(program) : wide(marker);
    for (const std::string& argument : arguments)
        line += L" " + quoted(wide(argument));

    HANDLE handles[3];
    std::size_t count = 0;
    for (const HANDLE handle : {null_input, out, err})
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr)
            handles[count++] = handle;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> room(size);
    const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(room.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
        !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
        ADD_FAILURE() << "cannot give " << describe_run(dir, arguments, options) << " its handles: error " << GetLastError();
        CloseHandle(null_input);
        return nullptr;
    }
    STARTUPINFOEXW start{};
    start.StartupInfo.cb = sizeof start;
    start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    start.StartupInfo.hStdInput = null_input;
    start.StartupInfo.hStdOutput = out;
    start.StartupInfo.hStdError = err;
    start.lpAttributeList = attributes;
    PROCESS_INFORMATION process{};
    const std::wstring folder = dir.wstring();
    // Wine, with many processes starting at once, now and then fails a start with
    // an internal error that a second try does not meet: a start is tried again.
    bool started = false;
    DWORD error = 0;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0)
            Sleep(50);
        started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                 CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, folder.c_str(),
                                 &start.StartupInfo, &process) != 0;
        error = started ? 0 : GetLastError();
        if (error != ERROR_INTERNAL_ERROR)
            break;
    }
    DeleteProcThreadAttributeList(attributes);
    CloseHandle(null_input);
    if (!started) {
        ADD_FAILURE() << "cannot start " << describe_run(dir, arguments, options) << ": error " << error;
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

// The milliseconds from now to the deadline, none when it has passed.
DWORD milliseconds_until(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

// The exit status. A run still going at its deadline is stopped, and waited for
// until it has ended, and the test fails naming it.
int status_of_run(HANDLE process, std::chrono::steady_clock::time_point deadline, const std::string& description)
{
    if (process == nullptr)
        return -1;
    if (WaitForSingleObject(process, milliseconds_until(deadline)) != WAIT_OBJECT_0) {
        TerminateProcess(process, 0xDEAD);
        WaitForSingleObject(process, INFINITE);
        ADD_FAILURE() << description << " was still running at its deadline, and was killed";
    }
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    return static_cast<int>(status);
}

}  // namespace

started_run start_macrolist(const fs::path& dir, const std::vector<std::string>& arguments,
                            const run_options& options)
{
    started_run run{};
    const fs::path captures = make_temp_dir();
    run.out_path = captures / "out";
    run.err_path = captures / "err";
    const HANDLE out = capture_file(run.out_path), err = capture_file(run.err_path);
    run.out = reinterpret_cast<std::intptr_t>(out);
    run.err = reinterpret_cast<std::intptr_t>(err);
    if (options.out != output_to::file)
        ADD_FAILURE() << "a started run writes its output to a file";
    run.description = describe_run(dir, arguments, options);
    run.deadline = std::chrono::steady_clock::now() + options.deadline;
    static std::atomic<unsigned> runs{0};
    run.marker = "macrolist-run-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs);
    run.process = reinterpret_cast<std::intptr_t>(spawn_run(dir, arguments, options, out, err, run.marker));
    return run;
}

program_run finish_macrolist(started_run& started)
{
    program_run run{-1, "", "", ""};
    run.exit_status = status_of_run(reinterpret_cast<HANDLE>(started.process), started.deadline, started.description);
    CloseHandle(reinterpret_cast<HANDLE>(started.out));
    CloseHandle(reinterpret_cast<HANDLE>(started.err));
    run.raw_out = read_file(started.out_path);
    run.out = with_line_feeds(run.raw_out);
    run.err = with_line_feeds(read_file(started.err_path));
    remove_tree(started.out_path.parent_path());
    return run;
}

program_run run_with_output_elsewhere(const fs::path& dir, const std::vector<std::string>& arguments,
                                      const run_options& options)
{
    program_run run{-1, "", "", ""};
    const fs::path captures = make_temp_dir();
    const HANDLE err_file = capture_file(captures / "err");
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE pipe_read = nullptr, pipe_write = INVALID_HANDLE_VALUE;
    const bool piped = options.out == output_to::pipe || options.out == output_to::broken_pipe;
    if (piped) {
        CreatePipe(&pipe_read, &pipe_write, &inherited, 0);
        SetHandleInformation(pipe_read, HANDLE_FLAG_INHERIT, 0);
        if (options.out == output_to::broken_pipe)
            CloseHandle(pipe_read);
    }
    const auto deadline = std::chrono::steady_clock::now() + options.deadline;
    const HANDLE process = spawn_run(dir, arguments, options, pipe_write, err_file);
    if (piped)
        CloseHandle(pipe_write);
    if (options.out == output_to::pipe) {
        run.raw_out = process != nullptr ? read_until_end(pipe_read, process, deadline) : "";
        CloseHandle(pipe_read);
    }
    run.exit_status = status_of_run(process, deadline, describe_run(dir, arguments, options));
    CloseHandle(err_file);
    run.out = with_line_feeds(run.raw_out);
    run.err = with_line_feeds(read_file(captures / "err"));
    remove_tree(captures);
    return run;
}

int status_of_stop(stop_request)
{
    return static_cast<int>(STATUS_CONTROL_C_EXIT);
}

namespace {

bool under_wine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The Unix process of the run under Wine, whose command line, as /proc shows it,
// starts with the run's own first word; 0 when there is none (yet).
long unix_process_of(const started_run& run)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(L"Z:\\proc", error)) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.empty() || name.find_first_not_of(L"0123456789") != std::wstring::npos)
            continue;
        const std::string line = read_file_quietly(entry.path() / L"cmdline");
        if (line.rfind(run.marker, 0) == 0 && (line.size() == run.marker.size() || line[run.marker.size()] == ' ' ||
                                               line[run.marker.size()] == '\0'))
            return std::stol(std::string(name.begin(), name.end()));
    }
    return 0;
}

}  // namespace

bool stop_requests_reach_runs()
{
    return under_wine();
}

bool can_send(stop_request request)
{
    return under_wine() && request == stop_request::interrupt;
}

// Under Wine a SIGINT of the run's Unix process reaches it as Ctrl+C: a shell of
// the Unix system, which Wine starts as it starts any program, sends it.
bool send_stop_request(const started_run& run, stop_request request)
{
    if (!can_send(request))
        return false;
    // A run that has ended has nothing to stop; one just started may not show yet.
    const HANDLE windows_process = reinterpret_cast<HANDLE>(run.process);
    long process = 0;
    for (int attempt = 0; attempt < 200 && (process = unix_process_of(run)) == 0; ++attempt) {
        if (WaitForSingleObject(windows_process, 5) == WAIT_OBJECT_0)
            return true;
    }
    if (process == 0)
        return false;
    std::wstring line = L"/bin/sh -c \"kill -INT " + std::to_wstring(process) + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION sender{};
    if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &start, &sender))
        return false;
    WaitForSingleObject(sender.hProcess, 5000);
    CloseHandle(sender.hThread);
    CloseHandle(sender.hProcess);
    return true;
}
