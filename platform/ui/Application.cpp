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
  events.queryEndSession = [this] {
    bool consent = true;
    Dispatch([&] { consent = QueryEndSession(); });
    return consent;
  };
  events.endSession = [this](bool ends) { Dispatch([this, ends] { EndSession(ends); }); };
  events.closeRequest = [this] { Dispatch([this] { CloseRequest(); }); };
  backend.Initialize(std::move(events));
  static bool registered = false;
  if (!registered) {
    registered = true;
    RegisterShutdown();
  }
  if (!backend.Unavailable().empty()) return;
  icon_ = FindIconResource("MAINICON");
  ui::AppWindowEvents windowEvents;
  windowEvents.minimize = [this] { SendCommand(qv::SC_MINIMIZE); };
  windowEvents.restore = [this] { SendCommand(qv::SC_RESTORE); };
  windowEvents.close = [this] { SendCommand(qv::SC_CLOSE); };
  windowEvents.activated = [this] {
    Dispatch([this] {
      TMessage message{qv::WM_ACTIVATE, 1, 0, 0};
      AppWindowProc(message);
    });
  };
  appWindow_ = backend.CreateAppWindow(std::move(windowEvents));
  appWindow_->SetTitle(title_);
  appWindow_->SetIcon(icon_);
}

void TApplication::SendCommand(std::uintptr_t command) {
  Dispatch([this, command] {
    TMessage message{qv::WM_SYSCOMMAND, command, 0, 0};
    AppWindowProc(message);
  });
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
  if (terminated_) {
    // The program is on its way out (a close request, the end of the session): a box now would
    // hold that up with nobody to answer it. What it would have said goes to stderr.
    std::fprintf(stderr, "%s: %s\n", title_.c_str(), ErrorBoxText(error.Message()).c_str());
    std::fflush(stderr);
    return;
  }
  struct BoxOpen {
    TApplication& application;
    explicit BoxOpen(TApplication& a) : application(a) { ++application.boxDepth_; }
    ~BoxOpen() {
      if (--application.boxDepth_ > 0 || application.waiting_.empty() || application.waitingPosted_) return;
      application.waitingPosted_ = true;
      ui::PlatformBackend().Post([] { Application->RunWaiting(); });
    }
  } open(*this);
  ui::PlatformBackend().ShowMessageBox(title_, ErrorBoxText(error.Message()), ui::MessageBoxIcon::Stop,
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
    case qv::WM_SYSCOMMAND:
      switch (message.wParam & 0xFFF0) {
        case qv::SC_MINIMIZE:
          Minimize();
          break;
        case qv::SC_RESTORE:
          Restore();
          break;
        case qv::SC_CLOSE:
          CloseMainForm();
          break;
        default:
          break;
      }
      break;
    case qv::WM_CLOSE:
      CloseMainForm();
      break;
    case qv::WM_ACTIVATE:
      // The user picked the application's entry: its window comes forward.
      if (message.wParam && !minimized_)
        if (TForm* active = ActiveForm()) active->BringToFront();
      break;
    case qv::WM_QUERYENDSESSION:
      message.result = 1;
      break;
    case qv::WM_ENDSESSION:
      if (message.wParam) Terminate();
      break;
    default:
      break;
  }
}

void TApplication::CloseMainForm() {
  if (mainForm_) {
    mainForm_->Close();
    return;
  }
  // No main form yet: the request came while the first form was being made (its OnCreate handler
  // showed a box, say). The program ends before its loop begins, as it would have after it.
  if (initialized_) Terminate();
}

void TApplication::AllocateMessageWindow(const void* key, WindowProc proc) {
  DeallocateMessageWindow(key);
  messageWindows_.emplace_back(key, std::make_shared<WindowProc>(std::move(proc)));
}

void TApplication::DeallocateMessageWindow(const void* key) {
  std::erase_if(messageWindows_, [key](const auto& entry) { return entry.first == key; });
}

bool TApplication::SendSessionMessage(TMessage message) {
  // A window may go away while another handles the message: walk a copy that keeps each alive.
  bool all = true;
  const auto windows = messageWindows_;
  for (const auto& [key, proc] : windows) {
    TMessage copy = message;
    (*proc)(copy);
    all = all && copy.result != 0;
  }
  TMessage copy = message;
  AppWindowProc(copy);
  return all && copy.result != 0;
}

bool TApplication::QueryEndSession() {
  return SendSessionMessage(TMessage{qv::WM_QUERYENDSESSION, 0, 0, 0});
}

void TApplication::EndSession(bool ends) {
  (void)SendSessionMessage(TMessage{qv::WM_ENDSESSION, ends ? 1u : 0u, 0, 0});
}

void TApplication::CloseRequest() {
  TMessage message{qv::WM_CLOSE, 0, 0, 0};
  AppWindowProc(message);
}

void TApplication::FormVisibilityChanged(TForm* form, bool visible) {
  const bool wasShown = std::find(shownForms_.begin(), shownForms_.end(), form) != shownForms_.end();
  std::erase(shownForms_, form);
  if (visible) shownForms_.push_back(form);
  if (!visible) std::erase(minimizedForms_, form);
  if (!appWindow_ || wasShown == visible) return;
  // The taskbar entry is there while a form is visible.
  if (visible && shownForms_.size() == 1)
    appWindow_->SetState(ui::AppWindowState::Minimized);
  else if (!visible && shownForms_.empty())
    appWindow_->SetState(ui::AppWindowState::Hidden);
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
  messageWindows_.clear();
  if (initialized_) ui::PlatformBackend().Shutdown();
  initialized_ = false;
  terminated_ = false;
  minimized_ = false;
  boxDepth_ = 0;
  waitingPosted_ = false;
  icon_ = nullptr;
}
