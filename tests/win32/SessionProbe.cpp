// A program on the Windows backend with nothing but its taskbar window and two components that
// note their destruction: sessionprobe TITLE NOTES-FILE [box]. Each component appends a line to the
// notes file as it is destroyed, saying whether the message loop had ended by then. With "box", an
// error box is open before the loop, as one is while the program's first form is being made. With
// "history", an IP watch component writes its history file "iphist.dat" into the current folder
// as it is destroyed, last of all, as the program's own does.
#include <fstream>
#include <string>

#include "Application.h"
#include "Component.h"
#include "Exception.h"
#include "IdIPWatch.h"

namespace {

std::string notesPath;
bool loopEnded = false;

class TWitness final : public TComponent {
 public:
  TWitness(TComponent* owner, std::string name) : TComponent(owner), name_(std::move(name)) {}
  ~TWitness() override {
    std::ofstream(notesPath, std::ios::app | std::ios::binary)
        << name_ << (loopEnded ? " after the loop" : " in the loop") << "\n";
  }

 private:
  std::string name_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  notesPath = argv[2];
  Application->Initialize();
  Application->SetTitle(argv[1]);
  if (argc == 4 && std::string(argv[3]) == "history") new TIdIPWatch(Application);
  new TWitness(Application, "first");
  new TWitness(Application, "second");
  if (argc == 4 && std::string(argv[3]) == "box") Application->ShowException(Exception("The probe's box"));
  Application->Run();
  loopEnded = true;
  return 0;
}
