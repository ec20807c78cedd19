#include <windows.h>

#include <atomic>
#include <cstdio>

#include "ExitReport.h"
#include "WideText.h"

namespace qv {

namespace {

std::atomic<bool> sessionEnding{false};

// A console program's stderr is where its user looks; a GUI program's goes nowhere anyone sees.
bool IsGuiProgram() {
  const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

}  // namespace

void ReportAtExit(const std::string& text) {
  std::fprintf(stderr, "Quorvel: %s\n", text.c_str());
  std::fflush(stderr);
  // The system ends the process as soon as the end-of-session handler returns; a box would only
  // hold the end of the session up.
  if (sessionEnding || !IsGuiProgram()) return;
  MessageBoxW(nullptr, WideFromCodePage(CP_UTF8, text).c_str(), L"Quorvel",
              MB_ICONERROR | MB_OK | MB_SETFOREGROUND);
}

void SessionIsEnding() {
  sessionEnding = true;
}

}  // namespace qv
