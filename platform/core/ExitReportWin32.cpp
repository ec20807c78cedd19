#include <windows.h>

#include <atomic>
#include <cstdio>

#include "ExitReport.h"

namespace qv {

namespace {

std::atomic<bool> sessionEnding{false};

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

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
  MessageBoxW(nullptr, Wide(text).c_str(), L"Quorvel", MB_ICONERROR | MB_OK | MB_SETFOREGROUND);
}

void SessionIsEnding() {
  sessionEnding = true;
}

}  // namespace qv
