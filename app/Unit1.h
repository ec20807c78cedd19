// The main window: the address on display, the "OK" button that puts the window away into the
// notification area, the tray icon and its menu, and the once-a-second refresh.
#pragma once

#include "Controls.h"
#include "Form.h"
#include "Menus.h"
#include "Timer.h"
#include "TrayIcon.h"

class TIdIPWatch;

class TForm1 : public TForm {
 public:
  // Builds the window from its layout (kForm1Layout).
  explicit TForm1(TComponent* owner);

  TButton* Button1 = nullptr;
  TIdIPWatch* IdIPWatch1 = nullptr;
  TTrayIcon* TrayIcon1 = nullptr;
  TEdit* Edit1 = nullptr;
  TLabel* Label1 = nullptr;
  TTimer* Timer1 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  TMenuItem* Exit1 = nullptr;
  TMenuItem* IP1 = nullptr;
  TMenuItem* Hostname1 = nullptr;

  void Button1Click(TObject* sender);
  void Timer1Timer(TObject* sender);
  void FormCreate(TObject* sender);
  void Exit1Click(TObject* sender);
};

extern TForm1* Form1;

extern const char* const kForm1Layout;

// The layout classes of the program's own components (TIdIPWatch), which the window's layout names;
// RegisterProgram() registers them before any window is built.
void RegisterUnit1Classes();
