// The application object: title, main window, message loop, termination, the error box, and the
// application's own taskbar window. One instance, `Application`, exists for the whole process.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Backend.h"
#include "Component.h"
#include "Exception.h"
#include "Messages.h"

class TForm;

// The text the error box shows for a message: a "." is appended when the message is not empty and
// its last byte, read unsigned, sorts after "." (0x2E).
std::string ErrorBoxText(const std::string& message);

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Connects to the desktop and sets up the taskbar window and the picture "MAINICON". When no
  // desktop can be reached, creating a form says why.
  void Initialize();

  // The text of the application's taskbar entry and the caption of every error box.
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title);

  // The application's picture: the taskbar entry's and, unless told otherwise, a tray icon's.
  const TIconImage* Icon() const { return icon_; }

  // The first form created; closing it ends the program.
  TForm* MainForm() const { return mainForm_; }
  // The visible form shown last, or nullptr.
  TForm* ActiveForm() const;

  // Creates a form owned by the application. `reference` points at the new object before its
  // construction runs (its handlers may use it), and is cleared again when the construction fails.
  template <class T>
  void CreateForm(T*& reference);

  // Shows the main form and runs the message loop until Terminate; then arranges the shutdown
  // routine to run at process exit.
  void Run();
  // Posts the quit message: the loop ends when it takes it.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // The error box: caption the title, text the message by ErrorBoxText, stop icon, one OK button.
  void ShowException(const Exception& error);
  // The one way program code is called from the message loop: whatever the handler throws is shown
  // in the error box (anything that is not an Exception as an Exception with no text).
  void Dispatch(const std::function<void()>& handler) noexcept;
  // Shows the exception in flight the way Dispatch does; call only inside a catch block.
  void HandleException() noexcept;

  // True while an error box is open.
  bool ErrorBoxOpen() const { return boxDepth_ > 0; }
  // Keeps `call` until no error box is open any more, then runs it from the message loop, once.
  // A second call with the same key while it waits changes nothing.
  void RunAfterErrorBox(const void* key, std::function<void()> call);
  void ForgetWaiting(const void* key);

  // Minimising and restoring the application as a whole.
  void Minimize();
  void Restore();
  bool Minimized() const { return minimized_; }

  // Messages for the taskbar window pass through the hooks, in the order installed, before the
  // application handles them; a hook that returns true consumes the message. What the user does
  // to the taskbar entry arrives here as system commands (274 with 61472 minimise, 61728 restore,
  // 61536 close) and as 6 (activated).
  using MessageHook = std::function<bool(TMessage& message)>;
  void HookMainWindow(const void* key, MessageHook hook);
  void UnhookMainWindow(const void* key);
  // The taskbar window's procedure (the backend delivers to it; tests may too).
  void AppWindowProc(TMessage& message);
  // The taskbar window, or nullptr before Initialize.
  ui::NativeAppWindow* AppWindow() const { return appWindow_.get(); }

  // Forms report that they were shown or hidden, or destroyed; the taskbar window follows.
  void FormVisibilityChanged(TForm* form, bool visible);
  void FormDestroyed(TForm* form);

  // A component's own window procedure for the session messages (a tray icon's). The
  // application knows them all, so that the end of the session reaches each.
  using WindowProc = std::function<void(TMessage& message)>;
  void AllocateMessageWindow(const void* key, WindowProc proc);
  void DeallocateMessageWindow(const void* key);

  // The end of the session: every message window and the taskbar window are asked (17); the
  // answer is true when all consent. Then all are told (22) whether the session ends; when it
  // does, the application leaves its loop.
  bool QueryEndSession();
  void EndSession(bool ends);
  // The desktop (or a signal) asks the program to close: the taskbar window gets 16, which
  // closes the main form (or, while the first form is still being made, ends the program before
  // its loop). Whatever error box is open then closes with the loop it runs, and no box opens
  // once the program is ending: what it would say goes to stderr.
  void CloseRequest();

  // The shutdown routine: destroys the forms, then releases the desktop. Afterwards the object is
  // ready for another Initialize (tests run several programs in one process).
  void Shutdown();

 private:
  void CheckDesktop() const;
  void SendCommand(std::uintptr_t command);
  void CloseMainForm();
  bool SendSessionMessage(TMessage message);
  void FormCreated(TForm* form);
  void RunWaiting();

  std::string title_;
  const TIconImage* icon_ = nullptr;
  TForm* mainForm_ = nullptr;
  std::vector<TForm*> shownForms_;
  bool initialized_ = false;
  bool terminated_ = false;
  bool minimized_ = false;
  std::vector<TForm*> minimizedForms_;
  int boxDepth_ = 0;
  bool waitingPosted_ = false;
  std::vector<std::pair<const void*, std::function<void()>>> waiting_;
  std::vector<std::pair<const void*, std::function<void()>>> running_;
  std::vector<std::pair<const void*, MessageHook>> hooks_;
  std::unique_ptr<ui::NativeAppWindow> appWindow_;
  std::vector<std::pair<const void*, std::shared_ptr<WindowProc>>> messageWindows_;
};

extern TApplication* Application;

template <class T>
void TApplication::CreateForm(T*& reference) {
  CheckDesktop();
  // The storage comes first so that `reference` can name the form while it is being built.
  void* storage = ::operator new(sizeof(T));
  reference = static_cast<T*>(storage);
  try {
    ::new (storage) T(this);
  } catch (...) {
    reference = nullptr;
    ::operator delete(storage);
    throw;
  }
  FormCreated(reference);
}
