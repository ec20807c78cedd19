// The popup menu from the keyboard: the arrow keys stop on the greyed items as on the others, so a
// screen reader reads the address and the host name; choosing a greyed one still does nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

#include <memory>
#include <string>
#include <vector>

#include "Backend.h"
#include "QtMenu.h"

namespace {

void Press(QMenu* menu, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(menu, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(menu, &release);
  QApplication::processEvents();
}

TEST(MenuKeysTest, TheArrowKeysReachTheGreyedItemsAndChoosingOneDoesNothing) {
  std::vector<std::string> chosen;
  const auto menu = ui::PlatformBackend().CreatePopupMenu("PopupMenu1");
  // The tray icon's menu as the program fills it: address and host name greyed, then "Exit".
  std::vector<std::unique_ptr<ui::NativeMenuItem>> items;
  for (const char* caption : {"192.0.2.10", "quorvel-host", "Exit"}) {
    items.push_back(menu->AddItem(caption, [&chosen, caption] { chosen.emplace_back(caption); }));
    items.back()->SetCaption(caption);
  }
  items[0]->SetEnabled(false);
  items[1]->SetEnabled(false);

  QMenu* widget = qtui::QMenuOf(menu.get());
  ASSERT_NE(widget, nullptr);
  menu->Popup(100, 100);
  QApplication::processEvents();
  ASSERT_TRUE(widget->isVisible());

  std::vector<std::string> reached;
  for (int i = 0; i < 4; ++i) {
    Press(widget, Qt::Key_Down);
    const QAction* active = widget->activeAction();
    reached.push_back(active ? active->text().toStdString() : std::string("(none)"));
  }
  EXPECT_EQ(reached, (std::vector<std::string>{"192.0.2.10", "quorvel-host", "Exit", "192.0.2.10"}));

  // Enter on the greyed address chooses nothing; the menu stays for another key.
  Press(widget, Qt::Key_Return);
  EXPECT_EQ(chosen, std::vector<std::string>{});
  widget->hide();
  QApplication::processEvents();
}

}  // namespace
