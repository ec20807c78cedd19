// What the GUI layer's tests share: a fresh application on the headless backend for every test,
// and a form class that reads a layout handed to it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Application.h"
#include "Controls.h"
#include "Form.h"
#include "HeadlessBackend.h"
#include "LayoutReader.h"
#include "Menus.h"
#include "Timer.h"
#include "TrayIcon.h"

// A form built from whatever layout and bindings the test gives it.
class TTestForm : public TForm {
 public:
  explicit TTestForm(TComponent* owner) : TForm(owner) {}
  void Read(const std::string& text, const TLayoutBindings& bindings) { ReadLayout(text, bindings); }
};

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Shutdown();
    backend().Reset();
    Application->Initialize();
    Application->SetTitle("Quorvel");
  }
  void TearDown() override {
    // The test's hooks may refer to what the test body held; the shutdown must not reach them.
    backend().duringTray = nullptr;
    backend().whileBoxOpen = nullptr;
    Application->Shutdown();
    backend().Reset();
  }

  static headless::HeadlessBackend& backend() { return headless::Backend(); }

  static int LogIndex(const std::string& line, int from = 0) { return backend().LogIndex(line, from); }
  static int LogCount(const std::string& line) { return backend().LogCount(line); }

  // A form owned by the application, read from `text`.
  static TTestForm* MakeForm(const std::string& text, const TLayoutBindings& bindings) {
    auto* form = new TTestForm(Application);
    form->Read(text, bindings);
    return form;
  }
};
