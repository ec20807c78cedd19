// The Windows backend's form as the system sees it: the edit box right after the label that names
// it in z-order (the system's accessibility names an edit box after the static text before it),
// and the window moved into its monitor's work area when it is shown where it does not fit.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Backend.h"

namespace {

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring TextOf(HWND window) {
  wchar_t text[64] = {};
  GetWindowTextW(window, text, 64);
  return text;
}

class FormWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    backend().Initialize({});
    ASSERT_EQ(backend().Unavailable(), "");
  }
  void TearDown() override { backend().Shutdown(); }
  static ui::Backend& backend() { return ui::PlatformBackend(); }

  // The main window's layout: a label, OK below and right of it, the edit box right under the label,
  // made in that order; OK first in tab order.
  void MakeForm(const std::string& title, int left, int top) {
    form_ = backend().CreateForm("Form1", {});
    form_->SetCaption(title);
    form_->SetBorder(bsSingle, 0);
    form_->SetGeometry(left, top, 196, 59);
    label_ = form_->CreateControl(ui::ControlKind::Label, "Label1", nullptr);
    label_->SetBounds(8, 0, 50, 16);
    label_->SetText("Address:");
    button_ = form_->CreateControl(ui::ControlKind::Button, "Button1", [] {});
    button_->SetBounds(80, 40, 49, 17);
    button_->SetText("OK");
    edit_ = form_->CreateControl(ui::ControlKind::Edit, "Edit1", nullptr);
    edit_->SetBounds(8, 16, 185, 21);
    edit_->SetText("192.0.2.10");
    form_->SetTabOrder({button_.get(), edit_.get()});
    window_ = FindWindowW(nullptr, std::wstring(title.begin(), title.end()).c_str());
    ASSERT_NE(window_, nullptr);
  }
  void TearDownForm() {
    edit_.reset();
    button_.reset();
    label_.reset();
    form_.reset();
  }

  std::unique_ptr<ui::NativeForm> form_;
  std::unique_ptr<ui::NativeControl> label_, button_, edit_;
  HWND window_ = nullptr;
};

TEST_F(FormWindow, TheEditBoxComesRightAfterItsLabelInZOrderAndTabStillStartsAtOk) {
  MakeForm("Form window z-order", 100, 100);
  HWND edit = FindWindowExW(window_, nullptr, L"Edit", nullptr);
  ASSERT_NE(edit, nullptr);
  HWND before = GetWindow(edit, GW_HWNDPREV);
  ASSERT_NE(before, nullptr) << "nothing before the edit box";
  EXPECT_EQ(ClassOf(before), L"Static");
  EXPECT_EQ(TextOf(before), L"Address:");
  // The tab stops keep their order: OK, then the edit box.
  HWND first = GetWindow(window_, GW_CHILD);
  HWND stop = GetNextDlgTabItem(window_, nullptr, FALSE);
  EXPECT_EQ(ClassOf(first), L"Button");
  EXPECT_EQ(stop, first);
  EXPECT_EQ(GetNextDlgTabItem(window_, stop, FALSE), edit);
  TearDownForm();
}

TEST_F(FormWindow, AWindowShownWhereItDoesNotFitStandsInsideTheWorkArea) {
  MakeForm("Form window place", 100000, 100000);
  form_->SetVisible(true);
  RECT frame{};
  ASSERT_TRUE(GetWindowRect(window_, &frame));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor));
  const RECT& work = monitor.rcWork;
  EXPECT_TRUE(frame.left >= work.left && frame.top >= work.top && frame.right <= work.right &&
              frame.bottom <= work.bottom)
      << "frame " << frame.left << "," << frame.top << "-" << frame.right << "," << frame.bottom << " work "
      << work.left << "," << work.top << "-" << work.right << "," << work.bottom;
  EXPECT_EQ(frame.right, work.right) << "moved no further than it must";
  EXPECT_EQ(frame.bottom, work.bottom);

  // Where it fits, the layout's place stays.
  form_->SetVisible(false);
  form_->SetGeometry(work.left + 10, work.top + 20, 196, 59);
  form_->SetVisible(true);
  ASSERT_TRUE(GetWindowRect(window_, &frame));
  EXPECT_EQ(frame.left, work.left + 10);
  EXPECT_EQ(frame.top, work.top + 20);
  TearDownForm();
}

}  // namespace
