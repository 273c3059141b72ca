#include "io/process_setup.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/wide_path.h"

namespace {

// The arguments in UTF-8, for the whole run: argv points into them.
std::vector<std::string> utf8Arguments;
std::vector<char*> utf8Argv;

UINT consoleCodePage = 0;  // the console's own, given back at the end

void RestoreConsoleCodePage() {
  if (consoleCodePage != 0) SetConsoleOutputCP(consoleCodePage);
}

// Every console event ends the run as the system's own handler does, with
// STATUS_CONTROL_C_EXIT, but gives the console its code page back first.
// (Wine's own handler ends a process that has no console with status 0, as
// if the run had succeeded.) An output's temporary file has been removed
// by then: its handler, installed later, runs first.
BOOL WINAPI EndOnConsoleEvent(DWORD) {
  RestoreConsoleCodePage();
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

bool TakeWideCommandLine(int& argc, char**& argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return false;
  for (int i = 0; i < count; ++i) utf8Arguments.push_back(Narrow(wide[i]));
  LocalFree(wide);
  for (std::string& argument : utf8Arguments)
    utf8Argv.push_back(&argument[0]);
  utf8Argv.push_back(nullptr);
  argc = count;
  argv = utf8Argv.data();
  return true;
}

void ShowUtf8InConsole() {
  consoleCodePage = GetConsoleOutputCP();
  if (consoleCodePage == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8))
    consoleCodePage = 0;  // nothing to give back
  else
    std::atexit(RestoreConsoleCodePage);
}

}  // namespace

bool PrepareProcess(int& argc, char**& argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  ShowUtf8InConsole();
  SetConsoleCtrlHandler(EndOnConsoleEvent, TRUE);
  return TakeWideCommandLine(argc, argv);
}
