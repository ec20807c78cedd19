#include "Application.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Form.h"

namespace {

TApplication theApplication;

void ShutdownAtExit() {
  if (Application) Application->Shutdown();
}

// The shutdown routine runs at process exit. It is registered twice: once the desktop connection
// exists (for a start that fails before the loop), and again when the loop is over, so that on a
// normal run it comes before the release of everything the toolkit set up while running. Whichever
// runs second finds nothing left to do.
void RegisterShutdown() {
  std::atexit(ShutdownAtExit);
}

}  // namespace

TApplication* Application = &theApplication;

std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > 0x2E) return message + ".";
  return message;
}

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
  DestroyComponents();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  if (initialized_) return;
  initialized_ = true;
  terminated_ = false;
  ui::Backend& backend = ui::PlatformBackend();
  ui::AppEvents events;
  events.endSession = [this] { Dispatch([this] { EndSession(); }); };
  backend.Initialize(std::move(events));
  static bool registered = false;
  if (!registered) {
    registered = true;
    RegisterShutdown();
  }
  if (!backend.Unavailable().empty()) return;
  icon_ = FindIconResource("MAINICON");
  appWindow_ =
      backend.CreateAppWindow([this](TMessage& message) { Dispatch([&] { AppWindowProc(message); }); });
  appWindow_->SetTitle(title_);
  appWindow_->SetIcon(icon_);
}

void TApplication::SetTitle(std::string title) {
  title_ = std::move(title);
  if (appWindow_) appWindow_->SetTitle(title_);
}

TForm* TApplication::ActiveForm() const {
  return shownForms_.empty() ? nullptr : shownForms_.back();
}

void TApplication::CheckDesktop() const {
  if (!initialized_) throw Exception("The application is not initialized");
  const std::string reason = ui::PlatformBackend().Unavailable();
  if (!reason.empty()) throw Exception(reason);
}

void TApplication::FormCreated(TForm* form) {
  if (!mainForm_) mainForm_ = form;
}

void TApplication::Run() {
  if (mainForm_ && !terminated_) mainForm_->Show();
  ui::PlatformBackend().RunLoop();
  static bool registered = false;
  if (!registered) {
    registered = true;
    RegisterShutdown();
  }
}

void TApplication::Terminate() {
  terminated_ = true;
  ui::PlatformBackend().PostQuit();
}

void TApplication::ShowException(const Exception& error) {
  struct BoxOpen {
    TApplication& application;
    explicit BoxOpen(TApplication& a) : application(a) { ++application.boxDepth_; }
    ~BoxOpen() {
      if (--application.boxDepth_ > 0 || application.waiting_.empty() || application.waitingPosted_) return;
      application.waitingPosted_ = true;
      ui::PlatformBackend().Post([] { Application->RunWaiting(); });
    }
  } open(*this);
  ui::PlatformBackend().MessageBox(title_, ErrorBoxText(error.Message()), ui::MessageBoxIcon::Stop,
                                   ui::MessageBoxButtons::Ok);
}

void TApplication::HandleException() noexcept {
  try {
    try {
      throw;
    } catch (const Exception& error) {
      ShowException(error);
    } catch (...) {
      ShowException(Exception());
    }
  } catch (...) {
    // The box itself failed (out of memory, most likely): there is nothing left to show it with.
    std::fputs("error box failed\n", stderr);
  }
}

void TApplication::Dispatch(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (...) {
    HandleException();
  }
}

void TApplication::RunAfterErrorBox(const void* key, std::function<void()> call) {
  for (const auto& entry : waiting_)
    if (entry.first == key) return;
  waiting_.emplace_back(key, std::move(call));
}

void TApplication::ForgetWaiting(const void* key) {
  const auto same = [key](const auto& entry) { return entry.first == key; };
  std::erase_if(waiting_, same);
  std::erase_if(running_, same);
}

void TApplication::RunWaiting() {
  waitingPosted_ = false;
  // What waits now runs now; a call that starts waiting meanwhile (its box was open) runs after
  // that box, from the next round. A call forgotten meanwhile (its timer is gone) does not run.
  running_ = std::move(waiting_);
  waiting_.clear();
  while (!running_.empty()) {
    auto entry = std::move(running_.front());
    running_.erase(running_.begin());
    Dispatch(entry.second);
  }
}

void TApplication::Minimize() {
  if (minimized_) return;
  minimized_ = true;
  for (TForm* form : shownForms_) {
    form->SetMinimized(true);
    minimizedForms_.push_back(form);
  }
}

void TApplication::Restore() {
  if (!minimized_) return;
  minimized_ = false;
  for (TForm* form : minimizedForms_) form->SetMinimized(false);
  minimizedForms_.clear();
  if (TForm* active = ActiveForm()) active->BringToFront();
}

void TApplication::HookMainWindow(const void* key, MessageHook hook) {
  UnhookMainWindow(key);
  hooks_.emplace_back(key, std::move(hook));
}

void TApplication::UnhookMainWindow(const void* key) {
  std::erase_if(hooks_, [key](const auto& entry) { return entry.first == key; });
}

void TApplication::AppWindowProc(TMessage& message) {
  // A hook may unhook itself or others while it runs: walk a copy.
  const auto hooks = hooks_;
  for (const auto& [key, hook] : hooks)
    if (hook(message)) return;
  switch (message.msg) {
    case WM_SYSCOMMAND:
      switch (message.wParam & 0xFFF0) {
        case SC_MINIMIZE:
          Minimize();
          break;
        case SC_RESTORE:
          Restore();
          break;
        case SC_CLOSE:
          if (mainForm_) mainForm_->Close();
          break;
        default:
          break;
      }
      break;
    case WM_CLOSE:
      if (mainForm_) mainForm_->Close();
      break;
    case WM_ACTIVATE:
      // The user picked the application's entry: its window comes forward.
      if (message.wParam && !minimized_)
        if (TForm* active = ActiveForm()) active->BringToFront();
      break;
    case WM_QUERYENDSESSION:
      message.result = 1;
      break;
    case WM_ENDSESSION:
      if (message.wParam) Terminate();
      break;
    default:
      break;
  }
}

ui::WindowHandle TApplication::AllocateMessageWindow(ui::WindowProc proc) {
  auto shared = std::make_shared<ui::WindowProc>(std::move(proc));
  const ui::WindowHandle window = ui::PlatformBackend().CreateMessageWindow(
      [shared](TMessage& message) { Application->Dispatch([&] { (*shared)(message); }); });
  messageWindows_.emplace_back(window, shared);
  return window;
}

void TApplication::DeallocateMessageWindow(ui::WindowHandle window) {
  const auto it = std::find_if(messageWindows_.begin(), messageWindows_.end(),
                               [window](const auto& entry) { return entry.first == window; });
  if (it == messageWindows_.end()) return;
  messageWindows_.erase(it);
  ui::PlatformBackend().DestroyMessageWindow(window);
}

void TApplication::EndSession() {
  // Every window consents or not; the session ends only when all do.
  auto send = [this](TMessage message) {
    bool all = true;
    const auto windows = messageWindows_;
    for (const auto& [window, proc] : windows) {
      TMessage copy = message;
      (*proc)(copy);
      all = all && copy.result != 0;
    }
    TMessage copy = message;
    AppWindowProc(copy);
    return all && copy.result != 0;
  };
  const bool consent = send(TMessage{WM_QUERYENDSESSION, 0, 0, 0});
  send(TMessage{WM_ENDSESSION, consent ? 1u : 0u, 0, 0});
}

void TApplication::FormVisibilityChanged(TForm* form, bool visible) {
  const bool wasShown = std::find(shownForms_.begin(), shownForms_.end(), form) != shownForms_.end();
  std::erase(shownForms_, form);
  if (visible) shownForms_.push_back(form);
  if (!visible) std::erase(minimizedForms_, form);
  if (!appWindow_ || wasShown == visible) return;
  // The taskbar entry is there while a form is visible.
  if (visible && shownForms_.size() == 1)
    appWindow_->Show(ui::SW_SHOWMINNOACTIVE);
  else if (!visible && shownForms_.empty())
    appWindow_->Show(ui::SW_HIDE);
}

void TApplication::FormDestroyed(TForm* form) {
  FormVisibilityChanged(form, false);
  if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::Shutdown() {
  DestroyComponents();
  mainForm_ = nullptr;
  shownForms_.clear();
  minimizedForms_.clear();
  waiting_.clear();
  running_.clear();
  hooks_.clear();
  appWindow_.reset();
  for (const auto& entry : messageWindows_) ui::PlatformBackend().DestroyMessageWindow(entry.first);
  messageWindows_.clear();
  if (initialized_) ui::PlatformBackend().Shutdown();
  initialized_ = false;
  terminated_ = false;
  minimized_ = false;
  boxDepth_ = 0;
  waitingPosted_ = false;
  icon_ = nullptr;
}
