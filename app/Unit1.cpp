#include "Unit1.h"

#include "Application.h"
#include "Beep.h"
#include "IdIPWatch.h"
#include "LayoutClasses.h"

TForm1* Form1 = nullptr;

void RegisterUnit1Classes() {
  using namespace layout;
  TLayoutClass watch = TLayoutClass::Of<TIdIPWatch>("TIdIPWatch");
  watch.Property("Tag", IntegerProperty(&TComponent::SetTag))
      .Property("Active", BooleanProperty(&TIdIPWatch::SetActive))
      .Property("HistoryEnabled", BooleanProperty(&TIdIPWatch::SetHistoryEnabled))
      .Property("HistoryFilename", TextProperty(&TIdIPWatch::SetHistoryFilename))
      .Property("MaxHistoryEntries", IntegerProperty(&TIdIPWatch::SetMaxHistoryEntries))
      .Property("WatchInterval", IntegerProperty(&TIdIPWatch::SetWatchInterval))
      .Property("OnStatusChanged", EventProperty(&TIdIPWatch::OnStatusChanged));
  RegisterLayoutClass(std::move(watch));
}

TForm1::TForm1(TComponent* owner) : TForm(owner) {
  TLayoutBindings bindings("TForm1");
  bindings.Field("Button1", Button1)
      .Field("IdIPWatch1", IdIPWatch1)
      .Field("TrayIcon1", TrayIcon1)
      .Field("Edit1", Edit1)
      .Field("Label1", Label1)
      .Field("Timer1", Timer1)
      .Field("PopupMenu1", PopupMenu1)
      .Field("Exit1", Exit1)
      .Field("IP1", IP1)
      .Field("Hostname1", Hostname1)
      .Handler("Button1Click", [this](TObject* sender) { Button1Click(sender); })
      .Handler("Timer1Timer", [this](TObject* sender) { Timer1Timer(sender); })
      .Handler("FormCreate", [this](TObject* sender) { FormCreate(sender); })
      .Handler("Exit1Click", [this](TObject* sender) { Exit1Click(sender); });
  ReadLayout(kForm1Layout, bindings);
}

void TForm1::FormCreate(TObject*) {
  Edit1->SetText(IdIPWatch1->CurrentAddress());
}

void TForm1::Timer1Timer(TObject*) {
  // Each read is a lookup of its own; a failing one ends the tick where it stands.
  Hostname1->SetCaption(IdIPWatch1->HostName());
  IP1->SetCaption(IdIPWatch1->CurrentAddress());
  const std::string current = IdIPWatch1->CurrentAddress();
  if (current == Edit1->Text()) return;
  (void)Beep(500, 100);
  Edit1->SetText(IdIPWatch1->CurrentAddress());
  if (TrayIcon1->Visible()) {
    TrayIcon1->SetVisible(false);
    Form1->SetVisible(true);
  }
}

void TForm1::Button1Click(TObject*) {
  Form1->SetVisible(false);
  try {
    TrayIcon1->SetVisible(true);
  } catch (const EOutOfResources& error) {
    // The shell added no icon: left like this the window would stay hidden with nothing to bring
    // it back. The error is shown, then the flag is put back (there is no icon to remove, so the
    // shell's refusal to remove it is expected) and the window comes back.
    Application->ShowException(error);
    try {
      TrayIcon1->SetVisible(false);
    } catch (const EOutOfResources&) {
    }
    Form1->SetVisible(true);
  }
}

void TForm1::Exit1Click(TObject*) {
  Close();
}
