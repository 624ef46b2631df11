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

}  // namespace

program_run run_macrolist(const fs::path& dir, const std::vector<std::string>& arguments,
                          const run_options& options)
{
    program_run run{-1, "", "", ""};
    if (options.out == output_to::full_device || options.error_to_full_device ||
        options.file_size_limit >= 0 || options.open_file_limit >= 0 || !options.wrapper.empty() ||
        !options.environment.empty()) {
        ADD_FAILURE() << "this run needs what only POSIX systems offer";
        return run;
    }
    const fs::path captures = make_temp_dir();
    const HANDLE out_file = capture_file(captures / "out"), err_file = capture_file(captures / "err");
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE null_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                          OPEN_EXISTING, 0, nullptr);
    HANDLE pipe_read = nullptr, pipe_write = nullptr;
    const bool piped = options.out == output_to::pipe || options.out == output_to::broken_pipe;
    if (piped) {
        CreatePipe(&pipe_read, &pipe_write, &inherited, 0);
        SetHandleInformation(pipe_read, HANDLE_FLAG_INHERIT, 0);
        if (options.out == output_to::broken_pipe)
            CloseHandle(pipe_read);
    }

    std::wstring line = quoted(program_path().wstring());
    for (const std::string& argument : arguments)
        line += L" " + quoted(wide(argument));
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = null_input;
    start.hStdOutput = piped ? pipe_write : options.out == output_to::closed ? INVALID_HANDLE_VALUE : out_file;
    start.hStdError = err_file;
    PROCESS_INFORMATION process{};
    const std::wstring folder = dir.wstring();
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        folder.c_str(), &start, &process) != 0;
    if (piped)
        CloseHandle(pipe_write);
    if (options.out == output_to::pipe) {
        run.raw_out = started ? read_until_end(pipe_read) : "";
        CloseHandle(pipe_read);
    }
    if (started) {
        // A converter that hangs is stopped, and the test fails.
        if (WaitForSingleObject(process.hProcess, RUN_TIME_LIMIT_MILLISECONDS) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 0xDEAD);
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        run.exit_status = static_cast<int>(status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    for (const HANDLE handle : {out_file, err_file, null_input})
        CloseHandle(handle);
    if (options.out == output_to::file)
        run.raw_out = read_file(captures / "out");
    run.out = with_line_feeds(run.raw_out);
    run.err = with_line_feeds(read_file(captures / "err"));
    remove_tree(captures);
    return run;
}
