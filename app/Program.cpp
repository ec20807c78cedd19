#include "Program.h"

#include "Application.h"
#include "Exception.h"
#include "MainIcon.h"
#include "Unit1.h"

void RegisterProgram() {
  RegisterMainIcon();
  RegisterUnit1Classes();
}

int RunProgram() {
  // Before the application starts: it takes its icon from the resources as it initialises.
  RegisterProgram();
  try {
    Application->Initialize();
    Application->SetTitle("Quorvel");
    Application->CreateForm(Form1);
    Application->Run();
  } catch (const Exception& error) {
    Application->ShowException(error);
  } catch (...) {
    // Whatever else was thrown becomes an error with no text.
    try {
      throw Exception();
    } catch (const Exception& error) {
      Application->ShowException(error);
    }
  }
  return 0;
}
