/*
 * Predicts whether Qt's platform startup will succeed, so the program can report a reason instead
 * of Qt ending the process. The platform names come from QT_QPA_PLATFORM, or else from the session
 * type with xcb last. Each name is checked in order: xcb by connecting to the X server, the others
 * by reading the metadata of the plugins, with wayland names also needing a reachable compositor
 * socket. The first name that passes ends the check with an empty result; otherwise the reasons
 * from every name are joined into the message.
 */
#include "QtPlatformCheck.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace qtui {

namespace {

// Used when the only candidate is xcb, the default outside a Wayland session.
const char* const kNoDisplay =
    "cannot open the display: no graphical desktop is available (DISPLAY/WAYLAND_DISPLAY unset or "
    "unreachable)";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is unset and one that is empty both give an empty string.
  return value ? value : "";
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    // Empty parts are kept: "a;;b" gives "a", "" and "b", and an empty text gives a single empty
    // part.
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// The platforms Qt would try, in order, each without its ":arguments".
std::vector<std::string> RequestedPlatforms() {
  std::vector<std::string> names;
  const std::string requested = Env("QT_QPA_PLATFORM");
  if (requested.empty()) {
    // Qt's own choice: the session's kind first, then X11.
    if (Env("XDG_SESSION_TYPE") == "wayland") names.push_back("wayland");
    names.push_back("xcb");
    return names;
  }
  for (const std::string& part : Split(requested, ';')) {
    // "wayland:foo" gives "wayland"; a part with no colon is kept whole. Empty names are dropped.
    const std::string name = part.substr(0, part.find(':'));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

bool XServerReachable() {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  // xcb_connect can hand back a connection that is already in error, so the error state is
  // checked, and the connection is freed in either case.
  const bool reachable = connection && xcb_connection_has_error(connection) == 0;
  if (connection) xcb_disconnect(connection);
  return reachable;
}

// The compositor's socket, as the Wayland client library finds it.
bool CompositorReachable() {
  std::string path = Env("WAYLAND_DISPLAY");
  // Relative names are resolved against XDG_RUNTIME_DIR, and absolute ones are used as they are.
  if (path.empty()) path = "wayland-0";
  if (path[0] != '/') {
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = runtime + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path and its terminating zero must fit in sun_path, which memcpy copies with size plus
  // one.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A successful connect only proves that something listens there; the socket is closed at once.
  const bool reachable = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return reachable;
}

// Whether some platform plugin Qt would look at answers to `name` (Qt compares the keys
// regardless of case). Reads only the plugins' metadata; nothing is loaded.
bool HasPlugin(const std::string& name) {
  QStringList folders;
  for (const QString& folder : QString::fromLocal8Bit(Env("QT_QPA_PLATFORM_PLUGIN_PATH")).split(':'))
    if (!folder.isEmpty()) folders << folder;
  for (const QString& folder : QString::fromLocal8Bit(Env("QT_PLUGIN_PATH")).split(':'))
    if (!folder.isEmpty()) folders << folder + "/platforms";
  // Folders are searched in order: the platform plugin path, then each plugin path's platforms
  // folder, then Qt's installed plugins.
  folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
  const QString wanted = QString::fromStdString(name);
  for (const QString& folder : folders) {
    const QDir dir(folder);
    for (const QString& file : dir.entryList({"*.so"}, QDir::Files)) {
      // Only the JSON metadata under "MetaData" is read, and its "Keys" array lists the names that
      // the plugin answers to.
      const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData().value("MetaData").toObject();
      for (const auto& key : meta.value("Keys").toArray())
        if (key.toString().compare(wanted, Qt::CaseInsensitive) == 0) return true;
    }
  }
  return false;
}

// Empty when the platform can start, else why not.
std::string Why(const std::string& name) {
  // For xcb only the X server is checked, not its plugin.
  if (name == "xcb") return XServerReachable() ? std::string() : std::string("no X server");
  if (!HasPlugin(name)) return "Qt has no platform \"" + name + "\"";
  // Any name beginning with "wayland" also needs the compositor's socket.
  if (name.rfind("wayland", 0) == 0 && !CompositorReachable()) return "no Wayland compositor";
  return {};
}

}  // namespace

std::string CheckPlatform() {
  const std::vector<std::string> names = RequestedPlatforms();
  std::string reasons;
  for (const std::string& name : names) {
    const std::string why = Why(name);
    if (why.empty()) return {};
    // Reasons are joined with "; ". For "wayland;xcb" with neither server up, this gives "no
    // Wayland compositor; no X server".
    reasons += (reasons.empty() ? "" : "; ") + why;
  }
  if (names == std::vector<std::string>{"xcb"}) return kNoDisplay;
  return "cannot open the display: " + reasons;
}

}  // namespace qtui
