#include "support/run_macrolist.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "support/temp_files.h"

namespace fs = std::filesystem;

constexpr DWORD RUN_TIME_LIMIT_MILLISECONDS = 60 * 1000;

namespace {

// The build folder's macrolist.exe: the tests are in a folder of their own there.
fs::path program_path()
{
    wchar_t own[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, own, static_cast<DWORD>(std::size(own)));
    return fs::path(std::wstring(own, length)).parent_path().parent_path() / L"macrolist.exe";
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

std::string read_until_end(HANDLE pipe)
{
    std::string bytes;
    char block[65536];
    DWORD got = 0;
    while (ReadFile(pipe, block, sizeof block, &got, nullptr) && got > 0)
        bytes.append(block, got);
    return bytes;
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
// systems offer.
HANDLE spawn_run(const fs::path& dir, const std::vector<std::string>& arguments, const run_options& options,
                 HANDLE out, HANDLE err)
{
    if (options.out == output_to::full_device || options.error_to_full_device ||
        options.file_size_limit >= 0 || options.open_file_limit >= 0 || !options.wrapper.empty() ||
        !options.environment.empty()) {
        ADD_FAILURE() << "this run needs what only POSIX systems offer";
        return nullptr;
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE null_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                          OPEN_EXISTING, 0, nullptr);
    std::wstring line = quoted(program_path().wstring());
    for (const std::string& argument : arguments)
        line += L" " + quoted(wide(argument));
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = null_input;
    start.hStdOutput = out;
    start.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring folder = dir.wstring();
    // Wine, with many processes starting at once, now and then fails a start with
    // an internal error that a second try does not meet: a start is tried again.
    bool started = false;
    DWORD error = 0;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0)
            Sleep(50);
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                 folder.c_str(), &start, &process) != 0;
        error = started ? 0 : GetLastError();
        if (error != ERROR_INTERNAL_ERROR)
            break;
    }
    CloseHandle(null_input);
    if (!started) {
        ADD_FAILURE() << "cannot start macrolist.exe: error " << error;
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

// The exit status; a converter that hangs is stopped, and the test fails.
int status_of_run(HANDLE process)
{
    if (process == nullptr)
        return -1;
    if (WaitForSingleObject(process, RUN_TIME_LIMIT_MILLISECONDS) != WAIT_OBJECT_0)
        TerminateProcess(process, 0xDEAD);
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
    run.process = reinterpret_cast<std::intptr_t>(spawn_run(dir, arguments, options, out, err));
    return run;
}

program_run finish_macrolist(started_run& started)
{
    program_run run{-1, "", "", ""};
    run.exit_status = status_of_run(reinterpret_cast<HANDLE>(started.process));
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
    const HANDLE process = spawn_run(dir, arguments, options, pipe_write, err_file);
    if (piped)
        CloseHandle(pipe_write);
    if (options.out == output_to::pipe) {
        run.raw_out = process != nullptr ? read_until_end(pipe_read) : "";
        CloseHandle(pipe_read);
    }
    run.exit_status = status_of_run(process);
    CloseHandle(err_file);
    run.out = with_line_feeds(run.raw_out);
    run.err = with_line_feeds(read_file(captures / "err"));
    remove_tree(captures);
    return run;
}
