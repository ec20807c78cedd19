// The end of the session as Windows delivers it to a program's taskbar window, in a program of its
// own (tests/win32/SessionProbe.cpp): a query only asks, a cancelled end changes nothing, and on
// a real end the whole shutdown has run before the handler returns, because the system ends the
// process the moment it does.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Scratch.h"

namespace {

std::wstring ProbePath() {
  const std::string path = QUORVEL_SESSIONPROBE;
  return std::filesystem::path(path.starts_with("/") ? "Z:" + path : path).wstring();
}

class Probe {
 public:
  Probe(const std::wstring& title, const std::string& notes, const wchar_t* option = L"",
        const std::string& folder = {}) {
    std::wstring command = L"\"" + ProbePath() + L"\" \"" + title + L"\" \"" +
                           std::filesystem::path(notes).wstring() + L"\" " + option;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const std::wstring current = folder.empty() ? std::wstring() : std::filesystem::path(folder).wstring();
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        current.empty() ? nullptr : current.c_str(), &startup, &info))
      return;
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    // Up to half a minute for a cold start; a lost probe fails the test, it does not hang it.
    for (int i = 0; i < 600 && !window_ && Running(); ++i) {
      window_ = FindWindowW(L"QuorvelWindow", title.c_str());
      if (!window_) Sleep(50);
    }
  }
  ~Probe() {
    if (!process_) return;
    if (Running()) TerminateProcess(process_, 99);
    CloseHandle(process_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  HWND Window() const { return window_; }
  bool Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
  DWORD Id() const { return process_ ? GetProcessId(process_) : 0; }

  // What the taskbar window answers; false when the message did not come back.
  bool Send(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& answer) const {
    DWORD_PTR result = 0;
    const bool back =
        SendMessageTimeoutW(window_, message, wParam, lParam, SMTO_ABORTIFHUNG, 20000, &result) != 0;
    answer = static_cast<LRESULT>(result);
    return back;
  }

  // The end of the session as a logoff delivers it: the query, then the end itself. False when the
  // program did not consent to the query (and then no end was sent).
  bool EndTheSession() const {
    LRESULT answer = 0;
    if (!Send(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, answer) || answer != TRUE) return false;
    Send(WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, answer);
    return true;
  }

  // The exit code, once the probe has ended (within 20 s); -1 when it has not.
  long ExitCode() const {
    if (WaitForSingleObject(process_, 20000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
  }

 private:
  HANDLE process_ = nullptr;
  HWND window_ = nullptr;
};

TEST(SessionEnd, AQueryAndACancelledEndChangeNothingARealEndShutsDownBeforeTheHandlerReturns) {
  TempDir dir;
  const std::string notes = dir.File("notes.txt");
  const std::wstring title = L"Session probe " + std::to_wstring(GetCurrentProcessId());
  Probe probe(title, notes);
  ASSERT_NE(probe.Window(), nullptr) << "the probe's taskbar window did not appear";

  LRESULT answer = 0;
  ASSERT_TRUE(probe.Send(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, answer));
  EXPECT_EQ(answer, TRUE) << "the program consents";
  // Another program cancels the logoff.
  ASSERT_TRUE(probe.Send(WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, answer));
  // The loop still answers, and nothing has been destroyed.
  ASSERT_TRUE(probe.Send(WM_NULL, 0, 0, answer));
  EXPECT_TRUE(probe.Running());
  EXPECT_FALSE(std::filesystem::exists(notes));

  // The real end: once the handler returns, the system may end the process at once. The message
  // does not come back when the program ends inside the handler, as it should.
  probe.Send(WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, answer);
  EXPECT_EQ(probe.ExitCode(), 0);
  EXPECT_EQ(FileBytes(notes), "second in the loop\nfirst in the loop\n")
      << "the components go, newest first, before the end-of-session handler has returned";
}

// A close request (a program that closes others, as a logoff tool does) or the end of the session
// while an error box is open, before the loop: the box goes with it, and the program ends as
// "Exit" ends it, status 0 and the whole shutdown run.
TEST(SessionEnd, ACloseRequestOrTheEndOfTheSessionUnderAnOpenBoxEndsTheProgram) {
  for (const bool closeRequest : {true, false}) {
    SCOPED_TRACE(closeRequest ? "close request" : "end of the session");
    TempDir dir;
    const std::string notes = dir.File("notes.txt");
    const std::wstring title = L"Session probe " + std::to_wstring(GetCurrentProcessId()) + L" box";
    Probe probe(title, notes, L"box");
    ASSERT_NE(probe.Window(), nullptr) << "the probe's taskbar window did not appear";
    LRESULT answer = 0;
    if (closeRequest) {
      ASSERT_TRUE(probe.Send(WM_CLOSE, 0, 0, answer));
      EXPECT_EQ(probe.ExitCode(), 0);
      EXPECT_EQ(FileBytes(notes), "second after the loop\nfirst after the loop\n");
    } else {
      ASSERT_TRUE(probe.EndTheSession()) << "the program consents";
      EXPECT_EQ(probe.ExitCode(), 0);
      EXPECT_EQ(FileBytes(notes), "second in the loop\nfirst in the loop\n");
    }
  }
}

// The probe's error box titled "Quorvel", or null when it has none.
HWND BoxOf(DWORD process) {
  struct Search {
    DWORD process;
    HWND box;
  } search{process, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t className[16]{}, title[16]{};
        GetClassNameW(window, className, 16);
        GetWindowTextW(window, title, 16);
        if (owner != s.process || std::wstring(className) != L"#32770" || std::wstring(title) != L"Quorvel")
          return TRUE;
        s.box = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.box;
}

// A history file that cannot be written (here a folder stands where "iphist.dat" goes): at an
// ordinary exit the user sees why in a box, and the program ends, status 0, once it is closed; at
// the end of the session no box holds the end up.
TEST(SessionEnd, AHistoryFileThatCannotBeWrittenIsShownAtExitButNotAtTheEndOfTheSession) {
  for (const bool closeRequest : {true, false}) {
    SCOPED_TRACE(closeRequest ? "close request" : "end of the session");
    TempDir dir;
    const std::string notes = dir.File("notes.txt");
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("iphist.dat")));
    const std::wstring title = L"Session probe " + std::to_wstring(GetCurrentProcessId()) + L" history";
    Probe probe(title, notes, L"history", dir.Path());
    ASSERT_NE(probe.Window(), nullptr) << "the probe's taskbar window did not appear";
    LRESULT answer = 0;
    if (closeRequest) {
      ASSERT_TRUE(probe.Send(WM_CLOSE, 0, 0, answer));
      HWND box = nullptr;
      for (int i = 0; i < 400 && !box && probe.Running(); ++i) {
        box = BoxOf(probe.Id());
        if (!box) Sleep(50);
      }
      ASSERT_NE(box, nullptr) << "no box told why the history file was not written";
      wchar_t text[512]{};
      GetDlgItemTextW(box, 0xFFFF, text, 512);
      const std::wstring shown = text;
      const std::wstring message = L"Cannot create file iphist.dat: ";
      EXPECT_EQ(shown.substr(0, message.size()), message)
          << "the box says: " << std::filesystem::path(shown).string();
      EXPECT_GT(shown.size(), message.size()) << "the system's reason follows";
      EXPECT_TRUE(probe.Running()) << "the box waits for the user";
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      EXPECT_EQ(probe.ExitCode(), 0);
      EXPECT_EQ(FileBytes(notes), "second after the loop\nfirst after the loop\n");
    } else {
      ASSERT_TRUE(probe.EndTheSession()) << "the program consents";
      // A box left open would keep the probe past the wait. (The quit message that the end of the
      // session posts would also close a box at once; the program does not put one up at all.)
      EXPECT_EQ(probe.ExitCode(), 0);
      EXPECT_EQ(BoxOf(probe.Id()), nullptr);
      EXPECT_EQ(FileBytes(notes), "second in the loop\nfirst in the loop\n");
    }
  }
}

}  // namespace
