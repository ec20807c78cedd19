// What the program's tests share: a run of the program on the headless backend in a scratch
// folder, over one stand-in sockets module, and a script for the module's address lookups.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "FakeModule.h"
#include "HeadlessBackend.h"
#include "IdIPWatch.h"
#include "Program.h"
#include "Scratch.h"
#include "Unit1.h"

// The answers of the module's successive address lookups (gethostbyname), one entry each: an
// address list, or an error code. Past the end the last entry stands. The module's hook runs
// before it answers, so an entry applies to the lookup that takes it.
class LookupScript {
 public:
  struct Answer {
    std::string addresses;
    int error = 0;
  };

  static void Install(const FakeModule& module, std::vector<Answer> answers) {
    Module() = &module;
    Answers() = std::move(answers);
    Count() = 0;
    module.SetLookupHook(&Hook);
  }
  static int Taken() { return Count(); }

 private:
  static void Hook() {
    auto& answers = Answers();
    if (answers.empty()) return;
    const Answer& answer =
        answers[std::min<std::size_t>(static_cast<std::size_t>(Count()), answers.size() - 1)];
    ++Count();
    Module()->SetResolveError(answer.error);
    if (answer.error == 0) Module()->SetAddresses(answer.addresses.c_str());
  }
  static const FakeModule*& Module() {
    static const FakeModule* module = nullptr;
    return module;
  }
  static std::vector<Answer>& Answers() {
    static std::vector<Answer> answers;
    return answers;
  }
  static int& Count() {
    static int count = 0;
    return count;
  }
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Shutdown();
    backend().Reset();
    Form1 = nullptr;  // the last test's window is gone
    here = std::make_unique<InDirectory>(scratch.Path());
  }
  void TearDown() override {
    // The test's hooks may refer to what the test body held; the shutdown must not reach them.
    backend().duringTray = nullptr;
    backend().whileBoxOpen = nullptr;
    Application->Shutdown();
    backend().Reset();
    here.reset();
  }

  static headless::HeadlessBackend& backend() { return headless::Backend(); }

  // Runs the program with `script` as what happens while its loop runs; gives its result.
  static int Run(std::vector<std::function<void()>> script = {}) {
    backend().loopScript = std::move(script);
    return RunProgram();
  }

  static const headless::FormRecord& Window() {
    const headless::FormRecord* window = backend().Form("Form1");
    if (!window) throw std::runtime_error("no native window");
    return *window;
  }

  static int LogIndex(const std::string& line, int from = 0) { return backend().LogIndex(line, from); }
  static int LogCount(const std::string& line) { return backend().LogCount(line); }

  // The message the stack gives for a lookup that fails with this module's current settings.
  static std::string LookupError() {
    try {
      (void)Form1->IdIPWatch1->CurrentAddress();
    } catch (const Exception& error) {
      return error.Message();
    }
    return "(no error)";
  }

  bool HistoryWritten() const { return std::filesystem::exists(scratch.File("iphist.dat")); }

  TempDir scratch;
  std::unique_ptr<InDirectory> here;
};
