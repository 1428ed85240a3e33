#include "platform/win32/win32_processes.h"

#include <windows.h>

#include "core/platform_rules/windows_command_line.h"
#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

struct Started {
  PROCESS_INFORMATION info{};
  HANDLE output_read = nullptr;  // the parent's end of the capture pipe
};

void close(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

std::optional<Started> start_process(const ProcessSpec& request) {
  std::wstring command_line = widen(windows_command_line(request.program, request.arguments));
  const std::wstring program = widen(request.program);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  Started started;
  HANDLE output_write = nullptr;
  HANDLE input = nullptr;
  if (request.capture_output) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&started.output_read, &output_write, &inherit, 0)) return std::nullopt;
    SetHandleInformation(started.output_read, HANDLE_FLAG_INHERIT, 0);
    // The child reads an empty input rather than waiting on ours.
    input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                        nullptr);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output_write;
    startup.hStdError = output_write;
  }
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT |
                      (request.console == ConsoleMode::kNewConsole ? CREATE_NEW_CONSOLE : CREATE_NO_WINDOW);
  // The program is named by full path, never looked up through the search path.
  const BOOL created =
      CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr,
                     request.capture_output ? TRUE : FALSE, flags, nullptr, nullptr, &startup, &started.info);
  close(output_write);
  close(input);
  if (!created) {
    close(started.output_read);
    return std::nullopt;
  }
  close(started.info.hThread);
  return started;
}

// Reads whatever the pipe holds now without blocking.
void drain(HANDLE pipe, std::string& output) {
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
    char buffer[4096];
    DWORD got = 0;
    const DWORD want = available < sizeof buffer ? available : static_cast<DWORD>(sizeof buffer);
    if (!ReadFile(pipe, buffer, want, &got, nullptr) || got == 0) return;
    output.append(buffer, got);
  }
}

class Win32Child final : public ChildProcess {
 public:
  explicit Win32Child(HANDLE process) : process_(process) {}
  ~Win32Child() override { close(process_); }
  Win32Child(const Win32Child&) = delete;
  Win32Child& operator=(const Win32Child&) = delete;

  std::optional<bool> has_exited() override {
    const DWORD result = WaitForSingleObject(process_, 0);
    if (result == WAIT_OBJECT_0) return true;
    if (result == WAIT_TIMEOUT) return false;
    return std::nullopt;
  }

 private:
  HANDLE process_;
};

}  // namespace

ProcessOutcome Win32Processes::run(const ProcessSpec& request, std::chrono::milliseconds timeout) {
  ProcessOutcome outcome;
  auto started = start_process(request);
  if (!started) return outcome;
  outcome.started = true;
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout.count());
  bool exited = false;
  for (;;) {
    if (started->output_read != nullptr) drain(started->output_read, outcome.output);
    const ULONGLONG now = GetTickCount64();
    const DWORD slice =
        started->output_read != nullptr ? 10 : (now < deadline ? static_cast<DWORD>(deadline - now) : 0);
    if (WaitForSingleObject(started->info.hProcess, now < deadline ? slice : 0) == WAIT_OBJECT_0) {
      exited = true;
      break;
    }
    if (GetTickCount64() >= deadline) break;
  }
  if (started->output_read != nullptr) drain(started->output_read, outcome.output);
  if (exited) {
    DWORD code = 0;
    if (GetExitCodeProcess(started->info.hProcess, &code)) outcome.exit_code = static_cast<int>(code);
  }
  close(started->output_read);
  close(started->info.hProcess);
  return outcome;
}

std::unique_ptr<ChildProcess> Win32Processes::start(const ProcessSpec& request) {
  auto started = start_process(request);
  if (!started) return nullptr;
  close(started->output_read);
  return std::make_unique<Win32Child>(started->info.hProcess);
}

}  // namespace orvex::win32
