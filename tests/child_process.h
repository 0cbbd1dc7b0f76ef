// SPDX-License-Identifier: MIT
// Starting a command, for the end-to-end tests and the benchmarks alike: posix_spawn rather than
// fork, so that no code runs in a copy of the caller (glibc's fork() hangs in the child under
// qemu-i386 7.2), with the child's standard output and error sent where the caller says. On
// Windows, CreateProcessW with the child's standard handles given.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <vector>

namespace validatequodlet::testing {

inline std::wstring widened(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

// One word of a command line, quoted so that the C runtime's parser gives it back as it is:
// backslashes are doubled only before a quote, or before the closing quote.
inline std::wstring quoted(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
  std::wstring line = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line.push_back(c);
  }
  line.append(2 * backslashes, L'\\');
  return line + L"\"";
}

// Starts `command` in `dir` (empty: the caller's), its first word a program's path, with
// standard output and error sent to `out` and `err` (handles the caller keeps, and closes once
// the child has started) and standard input from NUL. It inherits those three alone, and no
// console: its standard output is only ever what it is given. The child's handle, or nullptr.
inline HANDLE spawn(const std::vector<std::string>& command, const std::string& dir, HANDLE out,
                    HANDLE err) {
  std::wstring line;
  for (const std::string& word : command)
    line += (line.empty() ? L"" : L" ") + quoted(widened(word));
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE handles[3] = {::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable, OPEN_EXISTING, 0, nullptr),
                       nullptr, nullptr};
  const HANDLE self = ::GetCurrentProcess();
  const bool have_handles =
      handles[0] != INVALID_HANDLE_VALUE &&
      ::DuplicateHandle(self, out, self, &handles[1], 0, TRUE, DUPLICATE_SAME_ACCESS) &&
      ::DuplicateHandle(self, err, self, &handles[2], 0, TRUE, DUPLICATE_SAME_ACCESS);
  // Only these three are handed on, even if some other handle of this process is inheritable.
  SIZE_T list_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<char> list_memory(list_size);
  const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  const bool have_list = ::InitializeProcThreadAttributeList(list, 1, 0, &list_size) &&
                         ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                     handles, sizeof handles, nullptr, nullptr);
  STARTUPINFOEXW start{};
  start.StartupInfo.cb = sizeof start;
  start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  start.StartupInfo.hStdInput = handles[0];
  start.StartupInfo.hStdOutput = handles[1];
  start.StartupInfo.hStdError = handles[2];
  start.lpAttributeList = list;
  PROCESS_INFORMATION process{};
  const std::wstring wide_dir = widened(dir);
  const bool started =
      have_handles && have_list &&
      ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                       EXTENDED_STARTUPINFO_PRESENT | DETACHED_PROCESS, nullptr,
                       dir.empty() ? nullptr : wide_dir.c_str(), &start.StartupInfo, &process);
  if (have_list) ::DeleteProcThreadAttributeList(list);
  for (const HANDLE handle : handles) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  if (!started) return nullptr;
  ::CloseHandle(process.hThread);
  return process.hProcess;
}

}  // namespace validatequodlet::testing

#else  // POSIX

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>  // chdir, fchdir

#include <string>
#include <vector>

extern char** environ;

namespace validatequodlet::testing {

// Where one of the child's standard streams goes: a file it creates (or /dev/null, /dev/full),
// an open descriptor (a pipe's end; open it close-on-exec, so the child holds no other), or,
// with neither, the caller's own stream.
struct StreamTo {
  std::string path;
  int fd = -1;
};

// glibc (2.29 on) can have the child change directory. Elsewhere, although musl, the BSDs and
// macOS have the same call in some versions, this process changes directory around the start:
// correct everywhere, but it moves the whole process for a moment.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
#define VALIDATEQUODLET_SPAWN_ADDCHDIR 1
#else
#define VALIDATEQUODLET_SPAWN_ADDCHDIR 0
#endif

// Starts `command` in `dir` (empty: the caller's), its first word looked up in PATH. The
// child's id, or -1 if it could not be started.
inline pid_t spawn(std::vector<std::string> command, const std::string& dir, const StreamTo& out,
                   const StreamTo& err) {
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const auto& [stream, to] : {std::pair{1, &out}, std::pair{2, &err}}) {
    if (to->fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, to->fd, stream);
    } else if (!to->path.empty()) {
      posix_spawn_file_actions_addopen(&actions, stream, to->path.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
  }
#if VALIDATEQUODLET_SPAWN_ADDCHDIR
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const int way_back = -1;
#else
  // This process goes to `dir` for the start; `way_back` is where it came from.
  const int way_back = dir.empty() ? -1 : ::open(".", O_RDONLY | O_CLOEXEC);
  if (!dir.empty() && (way_back < 0 || ::chdir(dir.c_str()) != 0)) {
    if (way_back >= 0) ::close(way_back);
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
#endif
  // Hang-up and interrupt at their defaults, as for a command a shell starts in the foreground,
  // even where this process was started with them ignored (in the background, say).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGHUP);
  sigaddset(&default_signals, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  if (::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
    child = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (way_back >= 0) {
    if (::fchdir(way_back) != 0) child = -1;  // lost its way: better no run than one elsewhere
    ::close(way_back);
  }
  return child;
}

}  // namespace validatequodlet::testing

#endif
