// The Windows backend's tray icon against a stand-in for the shell's notification area: a window
// of the class the system hands the icon records to, which takes each record and says yes. What
// arrives there is what the shell would get.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Backend.h"
#include "IconImage.h"

namespace {

struct Delivery {
  HWND from;
  std::string bytes;
};
std::vector<Delivery> deliveries;

LRESULT CALLBACK ShellProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    deliveries.push_back(
        {reinterpret_cast<HWND>(wParam), std::string(static_cast<const char*>(data->lpData), data->cbData)});
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

const char* const kRows[] = {"12", "21"};

class TrayWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW shellClass{};
    shellClass.lpfnWndProc = &ShellProcedure;
    shellClass.hInstance = GetModuleHandleW(nullptr);
    shellClass.lpszClassName = L"Shell_TrayWnd";
    RegisterClassW(&shellClass);
    // Topmost, and the newest of those: the first window of its class the system finds.
    shell_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 0, 0,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(shell_, nullptr);
    ASSERT_EQ(FindWindowW(L"Shell_TrayWnd", nullptr), shell_) << "another notification area is running";
    deliveries.clear();
    backend().Initialize({});
    ASSERT_EQ(backend().Unavailable(), "");
    picture_.width = 2;
    picture_.height = 2;
    picture_.palette[1] = 0xFF0000;
    picture_.palette[2] = 0x0000FF;
    picture_.rows = kRows;
  }
  void TearDown() override {
    backend().Shutdown();
    if (shell_) DestroyWindow(shell_);
    UnregisterClassW(L"Shell_TrayWnd", GetModuleHandleW(nullptr));
  }

  static ui::Backend& backend() { return ui::PlatformBackend(); }

  std::unique_ptr<ui::NativeTrayIcon> Icon(const std::string& hint) {
    ui::TrayIconSpec spec;
    spec.icon = &picture_;
    spec.hint = hint;
    return backend().CreateTrayIcon(std::move(spec));
  }

  static void ShellRestarts() {
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_NE(taskbarCreated, 0u);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(HWND_BROADCAST, taskbarCreated, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  }

  static bool Holds(const std::string& bytes, const std::wstring& text) {
    const std::string wide(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes.find(wide) != std::string::npos;
  }

  HWND shell_ = nullptr;
  TIconImage picture_;
};

TEST_F(TrayWindow, IsAHiddenTopLevelToolWindowAndTheTipArrivesWide) {
  // Characters outside every single-byte code page, beside the window's own label.
  const auto icon = Icon("Va\u0161e IP: 192.0.2.7 \u03a9\u2192\u6f22");
  ASSERT_NE(icon, nullptr) << "the shell refused the icon";
  ASSERT_EQ(deliveries.size(), 1u);
  HWND window = deliveries[0].from;
  ASSERT_TRUE(IsWindow(window));
  EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow()) << "a top-level window gets the broadcasts";
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) << "no taskbar entry";
  EXPECT_TRUE(Holds(deliveries[0].bytes, L"Va\u0161e IP: 192.0.2.7 \u03a9\u2192\u6f22"));
}

TEST_F(TrayWindow, LongTipsAreCutToTheFieldWithoutSplittingACharacter) {
  // 126 units of text and a character of two units: the whole pair does not fit the 127 the
  // field holds before its NUL, so it goes, and no half of it is left.
  const auto icon = Icon(std::string(125, 'x') + "\u03a9\U0001F310");
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_TRUE(Holds(deliveries[0].bytes, std::wstring(125, L'x') + L"\u03a9" + L'\0'));
}

TEST_F(TrayWindow, TheIconIsAddedAgainWhenTheShellComesBackWhileItIsShown) {
  auto icon = Icon("192.0.2.7");
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(deliveries.size(), 1u);
  const HWND window = deliveries[0].from;

  ShellRestarts();
  ASSERT_EQ(deliveries.size(), 2u) << "the icon was not added again";
  EXPECT_EQ(deliveries[1].from, window);
  EXPECT_TRUE(Holds(deliveries[1].bytes, L"192.0.2.7"));

  ASSERT_TRUE(icon->Remove());
  const std::size_t removed = deliveries.size();
  ShellRestarts();
  EXPECT_EQ(deliveries.size(), removed) << "a removed icon came back";
}

}  // namespace
