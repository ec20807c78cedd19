// The floor for the program's start-up: a bare Qt window with the same three widgets at the same
// place and size, and nothing behind it (no sockets module, no lookup, no timer, no tray).
// With --tick it also wakes once a second and puts the same text into the edit box, as the
// program's refresh does when nothing changed: the toolkit's own cost of an idle second, for the
// idle CPU benchmark.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool tick = argc > 1 && std::strcmp(argv[1], "--tick") == 0;
  QWidget window;
  window.setWindowTitle("Quorvel");
  window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  window.setFixedSize(196, 59);
  auto* label = new QLabel(QString::fromUtf8("Vaše IP:"), &window);
  label->setGeometry(8, 0, 50, 16);
  auto* button = new QPushButton("OK", &window);
  button->setGeometry(80, 40, 49, 17);
  auto* edit = new QLineEdit("192.0.2.10", &window);
  edit->setGeometry(8, 16, 185, 21);
  window.move(566, 334);
  window.show();
  button->setFocus();
  QTimer timer;
  if (tick) {
    QObject::connect(&timer, &QTimer::timeout, edit, [edit] { edit->setText("192.0.2.10"); });
    timer.start(1000);
  }
  return app.exec();
}
