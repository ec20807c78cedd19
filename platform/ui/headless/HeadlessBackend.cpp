/*
 * Create* calls build a record kept in one of the backend's vectors, log a line, and return a
 * native object from HeadlessNatives.h that points at that record. The test-facing methods look
 * records up by name, newest first, and call a stored handler only while the record is still
 * alive. Posted calls wait in posted_ until ProcessPosted runs them in batches, which RunLoop does
 * before each script step. Backend() holds the single instance that PlatformBackend() returns.
 */
#include "HeadlessBackend.h"

#include "HeadlessNatives.h"

#include <algorithm>
#include <cstdio>

#include "Synchronize.h"

namespace headless {

namespace {

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a character of several
// bytes counts once; a two-byte "é" gives 1.
int CodePoints(const std::string& text) {
  int count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace

using namespace natives;

ControlRecord* FormRecord::Control(const std::string& controlName) const {
  // Searches from the back, so when names repeat, the newest control wins.
  for (auto it = controls.rbegin(); it != controls.rend(); ++it)
    if ((*it)->name == controlName) return it->get();
  return nullptr;
}

void HeadlessBackend::Reset() {
  unavailableReason.clear();
  refuseTimers = false;
  refuseTrayAdd = false;
  refuseTrayRemove = false;
  cursor = {100, 200};
  textHeight = nullptr;
  textExtent = nullptr;
  whileBoxOpen = nullptr;
  duringTray = nullptr;
  loopScript.clear();
  log.clear();
  boxes.clear();
  forms.clear();
  timers.clear();
  menus.clear();
  trayIcons.clear();
  appWindow.reset();
  foreground.clear();
  initialized = false;
  quitPosted = false;
  boxesOpen = 0;
  posted_.clear();
}

FormRecord* HeadlessBackend::Form(const std::string& name) const {
  for (auto it = forms.rbegin(); it != forms.rend(); ++it)
    if ((*it)->name == name) return it->get();
  return nullptr;
}

MenuRecord* HeadlessBackend::Menu(const std::string& name) const {
  for (auto it = menus.rbegin(); it != menus.rend(); ++it)
    if ((*it)->name == name) return it->get();
  return nullptr;
}

std::vector<TimerRecord*> HeadlessBackend::RunningTimers() const {
  std::vector<TimerRecord*> running;
  for (const auto& timer : timers)
    if (timer->alive) running.push_back(timer.get());
  return running;
}

// Works on a snapshot, so a timer that a tick handler starts waits for the next Tick. Records are
// never freed, so a timer whose native a handler destroyed stays readable and is skipped by the
// alive re-check.
void HeadlessBackend::Tick() {
  for (TimerRecord* timer : RunningTimers())
    if (timer->alive) timer->tick();
}

void HeadlessBackend::Click(const std::string& form, const std::string& control) {
  FormRecord* record = Form(form);
  ControlRecord* target = record ? record->Control(control) : nullptr;
  // A hidden form takes no clicks, even when the control is alive and has a handler.
  if (target && target->alive && record->visible && target->click) target->click();
}

void HeadlessBackend::Type(const std::string& form, const std::string& control, const std::string& text) {
  FormRecord* record = Form(form);
  ControlRecord* target = record ? record->Control(control) : nullptr;
  // Only replaces the stored text. No handler runs, and visibility is not checked.
  if (target && target->alive) target->text = text;
}

void HeadlessBackend::PressEnter(const std::string& form) {
  FormRecord* record = Form(form);
  if (!record || !record->visible) return;
  // focus holds the name that SetFocusControl stored; Control looks it up newest first.
  ControlRecord* focused = record->Control(record->focus);
  if (focused && focused->alive && focused->kind == ui::ControlKind::Button && focused->click)
    focused->click();
}

void HeadlessBackend::CloseRequest(const std::string& form) {
  FormRecord* record = Form(form);
  if (record && record->alive && record->closeRequest) record->closeRequest();
}

void HeadlessBackend::MoveByUser(const std::string& form, int left, int top) {
  FormRecord* record = Form(form);
  if (!record || !record->alive) return;
  record->left = left;
  record->top = top;
  if (record->moved) record->moved(left, top);
}

void HeadlessBackend::ChooseMenuItem(const std::string& menu, const std::string& item) {
  MenuRecord* record = Menu(menu);
  if (!record) return;
  // Every alive, enabled item of that name in the newest menu of that name is clicked, not only
  // the first.
  for (const auto& entry : record->items)
    if (entry->alive && entry->name == item && entry->enabled && entry->click) entry->click();
}

std::vector<TrayRecord*> HeadlessBackend::TraysPresent() const {
  std::vector<TrayRecord*> present;
  for (const auto& tray : trayIcons)
    if (tray->present) present.push_back(tray.get());
  return present;
}

void HeadlessBackend::TrayActivate(ui::TrayActivation activation) {
  const std::vector<TrayRecord*> present = TraysPresent();
  // back() is the newest icon, because TraysPresent keeps the order in which icons were added.
  if (present.empty() || !present.back()->activated) return;
  const auto activated = present.back()->activated;  // the handler may take the icon away
  activated(activation);
}

void HeadlessBackend::TrayLose(ui::TrayLoss loss) {
  const std::vector<TrayRecord*> present = TraysPresent();
  if (present.empty() || !present.back()->lost) return;
  // Marked absent before the handler runs, so a TrayIcon destroyed inside the handler finds it
  // gone: it neither calls duringTray nor logs "tray remove".
  present.back()->present = false;
  log.push_back("tray lost");
  const auto lost = present.back()->lost;  // the handler takes the icon away
  lost(loss);
}

namespace {

void Run(const std::function<void()>& event) {
  if (event) {
    const auto copy = event;  // the handler may destroy the window that holds it
    copy();
  }
}

}  // namespace

void HeadlessBackend::MinimizeEntry() {
  if (appWindow && appWindow->alive) Run(appWindow->events.minimize);
}
void HeadlessBackend::RestoreEntry() {
  if (appWindow && appWindow->alive) Run(appWindow->events.restore);
}
void HeadlessBackend::CloseEntry() {
  if (appWindow && appWindow->alive) Run(appWindow->events.close);
}
void HeadlessBackend::ActivateEntry() {
  if (appWindow && appWindow->alive) Run(appWindow->events.activated);
}

bool HeadlessBackend::EndSession() {
  // With no queryEndSession handler the application counts as consenting, and endSession is told
  // true.
  const bool consent = events_.queryEndSession ? events_.queryEndSession() : true;
  if (events_.endSession) events_.endSession(consent);
  return consent;
}

void HeadlessBackend::RequestClose() {
  Run(events_.closeRequest);
}

void HeadlessBackend::ProcessPosted() {
  std::deque<std::function<void()>> batch;
  // Swapping first means calls posted while the batch runs wait for the next call: if A posts B,
  // one ProcessPosted runs A and the next runs B.
  batch.swap(posted_);
  for (auto& call : batch) call();
}

void HeadlessBackend::Initialize(ui::AppEvents events) {
  events_ = std::move(events);
  // Initialization succeeds only while no unavailability reason is set; quitPosted is cleared so
  // an earlier quit does not end the coming loop.
  initialized = unavailableReason.empty();
  quitPosted = false;
  log.push_back("initialize");
}

void HeadlessBackend::Shutdown() {
  log.push_back("shutdown");
  initialized = false;
  // Dropping the events means EndSession and RequestClose reach no handler after shutdown.
  events_ = {};
}

int HeadlessBackend::TextHeight(const TFont& font) {
  if (textHeight) return textHeight(font);
  // Example: PixelHeight 16 gives (96 + 2) / 5 = 19, integer division.
  return (font.PixelHeight() * 6 + 2) / 5;
}

TSize HeadlessBackend::TextExtent(const TFont& font, const std::string& text) {
  if (textExtent) return textExtent(font, text);
  // Width is code points × pixel height × 12 / 25, rounded by the +12; "Hello" at 11 gives (660 +
  // 12) / 25 = 26. The height goes through TextHeight, so a textHeight hook applies here too.
  return {(CodePoints(text) * font.PixelHeight() * 12 + 12) / 25, TextHeight(font)};
}

std::unique_ptr<ui::NativeForm> HeadlessBackend::CreateForm(const std::string& name, ui::FormEvents events) {
  auto record = std::make_unique<FormRecord>();
  record->name = name;
  record->closeRequest = std::move(events.closeRequest);
  record->moved = std::move(events.moved);
  FormRecord* raw = record.get();
  // The record stays in forms after the native Form is destroyed; only its alive flag changes.
  forms.push_back(std::move(record));
  log.push_back("form " + name + " created");
  return std::make_unique<natives::Form>(*this, raw);
}

std::unique_ptr<ui::NativeAppWindow> HeadlessBackend::CreateAppWindow(ui::AppWindowEvents events) {
  // Only one application-window record is kept; a further call replaces it.
  appWindow = std::make_unique<AppWindowRecord>();
  appWindow->events = std::move(events);
  return std::make_unique<AppWindow>(*this, appWindow.get());
}

std::unique_ptr<ui::NativeTimer> HeadlessBackend::CreateTimer(unsigned intervalMs,
                                                              std::function<void()> tick) {
  // A refused timer leaves no record and no log line, and the caller gets nullptr.
  if (refuseTimers) return nullptr;
  auto record = std::make_unique<TimerRecord>();
  record->interval = intervalMs;
  record->tick = std::move(tick);
  TimerRecord* raw = record.get();
  timers.push_back(std::move(record));
  log.push_back("timer " + std::to_string(intervalMs) + " started");
  return std::make_unique<Timer>(*this, raw);
}

std::unique_ptr<ui::NativeMenu> HeadlessBackend::CreatePopupMenu(const std::string& name) {
  auto record = std::make_unique<MenuRecord>();
  record->name = name;
  MenuRecord* raw = record.get();
  menus.push_back(std::move(record));
  log.push_back("menu " + name + " created");
  return std::make_unique<natives::Menu>(*this, raw);
}

std::unique_ptr<ui::NativeTrayIcon> HeadlessBackend::CreateTrayIcon(ui::TrayIconSpec spec) {
  // The hook runs before the refusal check, so a refused add also calls it.
  if (duringTray) duringTray("add");
  if (refuseTrayAdd) {
    log.push_back("tray add refused");
    return nullptr;
  }
  auto record = std::make_unique<TrayRecord>();
  record->icon = spec.icon;
  record->hint = spec.hint;
  // A null menu or one from another backend leaves the icon without a menu record.
  record->menu = TrayIcon::RecordOf(spec.menu);
  record->activated = std::move(spec.activated);
  record->lost = std::move(spec.lost);
  TrayRecord* raw = record.get();
  trayIcons.push_back(std::move(record));
  log.push_back("tray add");
  return std::make_unique<TrayIcon>(*this, raw);
}

void HeadlessBackend::ShowMessageBox(const std::string& caption, const std::string& text,
                                     ui::MessageBoxIcon icon, ui::MessageBoxButtons buttons) {
  // The box is recorded and logged before the hook runs, and boxesOpen counts boxes open inside
  // one another. The hook is copied first, so it may replace whileBoxOpen itself.
  boxes.push_back({caption, text, icon, buttons});
  log.push_back("box " + text);
  ++boxesOpen;
  if (whileBoxOpen) {
    const auto during = whileBoxOpen;
    during(boxes.back());
  }
  --boxesOpen;
}

void HeadlessBackend::RunLoop() {
  log.push_back("loop");
  std::size_t step = 0;
  for (;;) {
    // Each round runs the posted calls and then CheckSynchronize before the quit and script-end
    // test, so a script of two steps gives three rounds of posted calls.
    ProcessPosted();
    CheckSynchronize();
    if (quitPosted || step >= loopScript.size()) break;
    // The step is copied before it runs, so a step that adds to loopScript does not pull the
    // running function out from under itself.
    const auto next = loopScript[step++];
    next();
  }
  // Clearing the flag lets a later RunLoop run its script instead of stopping at once.
  quitPosted = false;
  log.push_back("loop end");
}

void HeadlessBackend::PostQuit() {
  quitPosted = true;
}

void HeadlessBackend::Post(std::function<void()> call) {
  posted_.push_back(std::move(call));
}

int HeadlessBackend::LogIndex(const std::string& line, int from) const {
  // A negative from counts as 0.
  for (int i = std::max(from, 0); i < static_cast<int>(log.size()); ++i)
    if (log[static_cast<std::size_t>(i)] == line) return i;
  return -1;
}

int HeadlessBackend::LogCount(const std::string& line) const {
  return static_cast<int>(std::count(log.begin(), log.end(), line));
}

HeadlessBackend& Backend() {
  // A function-local static, built on first use.
  static HeadlessBackend backend;
  return backend;
}

}  // namespace headless

ui::Backend& ui::PlatformBackend() {
  return headless::Backend();
}
