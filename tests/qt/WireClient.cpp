/*
 * Builds D-Bus messages by hand and exchanges them with a bus over a Unix socket. A WireValue tree
 * carries each value with its full signature. Marshal turns it into little-endian wire bytes,
 * aligning each value from the start of the buffer it writes to, and Send wraps a body of such
 * values in a method-call header. The constructor connects, authenticates with EXTERNAL and calls
 * Hello before anything else. ReadMessage parses what the bus sends and files each reply in
 * replies_ under the serial it answers; Wait takes it out from there, turning the pump between
 * reads.
 */
#include "WireClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

// Returns a value that has only its signature; the factories below fill in bits, text or items.
WireValue Make(std::string signature) {
  WireValue v;
  v.signature = std::move(signature);
  return v;
}

// Container codes count here too: an array's 4 is the alignment of its length, and a structure or
// dict entry always starts on 8.
std::size_t Alignment(char type) {
  switch (type) {
    case 'n':
    case 'q':
      return 2;
    case 'b':
    case 'i':
    case 'u':
    case 's':
    case 'o':
    case 'a':
    case 'h':
      return 4;
    case 'x':
    case 't':
    case 'd':
    case '(':
    case '{':
      return 8;
    default:  // y g v
      return 1;
  }
}

// Offsets count from the start of out. A body must therefore be marshalled into its own buffer and
// later placed at an 8-byte boundary in the message.
void Pad(std::string& out, std::size_t alignment) {
  while (out.size() % alignment) out.push_back('\0');
}

// A number is aligned to its own size first: a uint32 appended to 5 bytes gets 3 zero bytes and
// lands at offset 8.
template <typename T>
void Put(std::string& out, T value) {
  Pad(out, sizeof(T));
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));  // little-endian, as the messages say
  out.append(bytes, sizeof(T));
}

// Chooses by the first signature character; an unknown one appends nothing. A variant uses
// items[0], so it must have content.
void Marshal(std::string& out, const WireValue& v) {
  switch (v.signature[0]) {
    case 'y':
      out.push_back(static_cast<char>(v.bits));
      break;
    case 'b':
    case 'i':
    case 'u':
      Put<std::uint32_t>(out, static_cast<std::uint32_t>(v.bits));
      break;
    case 'n':
    case 'q':
      Put<std::uint16_t>(out, static_cast<std::uint16_t>(v.bits));
      break;
    case 'x':
    case 't':
    case 'd':
      Put<std::uint64_t>(out, v.bits);
      break;
    // The length excludes the terminating nul: "ab" becomes a 4-byte length of 2, then 'a', 'b'
    // and a zero byte.
    case 's':
    case 'o':
      Put<std::uint32_t>(out, static_cast<std::uint32_t>(v.text.size()));
      out += v.text;
      out.push_back('\0');
      break;
    // A signature has a one-byte length and no alignment.
    case 'g':
      out.push_back(static_cast<char>(v.text.size()));
      out += v.text;
      out.push_back('\0');
      break;
    // The content's signature goes first as a 'g' value, then the content itself, aligned as its
    // own type.
    case 'v':
      out.push_back(static_cast<char>(v.items[0].signature.size()));
      out += v.items[0].signature;
      out.push_back('\0');
      Marshal(out, v.items[0]);
      break;
    case 'a': {
      // The length is written as zero and patched once the elements are in; lengthAt is taken
      // after Put, so any padding before the length is already skipped.
      Put<std::uint32_t>(out, 0);
      const std::size_t lengthAt = out.size() - 4;
      // Padding up to the element's alignment follows the length but is not counted in it. For
      // example, an array of structures whose length field ends at offset 12 starts its first
      // element at 16, and the length counts from 16.
      Pad(out, Alignment(v.signature[1]));
      const std::size_t start = out.size();
      // Pre-marshalled elements from Int32Array or Repeated come first, then any items.
      out += v.packed;
      for (const WireValue& item : v.items) Marshal(out, item);
      const auto length = static_cast<std::uint32_t>(out.size() - start);
      std::memcpy(&out[lengthAt], &length, 4);
      break;
    }
    // Structures and dict entries both start on 8 and hold their fields back to back, each field
    // aligned to its own type.
    case '(':
    case '{':
      Pad(out, 8);
      for (const WireValue& item : v.items) Marshal(out, item);
      break;
  }
}

// Reads a basic value of a received message (little-endian) at `pos`, aligned from the start.
template <typename T>
T Get(const std::string& in, std::size_t& pos) {
  // Rounds pos up to the next multiple of sizeof(T): pos 5 becomes 8 for a uint32. Reading past
  // the end yields 0 but still advances pos, so callers' loops end on short input.
  pos = (pos + sizeof(T) - 1) / sizeof(T) * sizeof(T);
  T value{};
  if (pos + sizeof(T) <= in.size()) std::memcpy(&value, &in[pos], sizeof(T));
  pos += sizeof(T);
  return value;
}

// A 'g' value has a one-byte length; 's' and 'o' have an aligned 4-byte one. pos then skips the
// text and its nul. Text that would run past the end comes back empty.
std::string GetText(const std::string& in, std::size_t& pos, char type) {
  std::size_t length = 0;
  if (type == 'g') {
    length = pos < in.size() ? static_cast<unsigned char>(in[pos]) : 0;
    ++pos;
  } else {
    length = Get<std::uint32_t>(in, pos);
  }
  std::string out = pos + length <= in.size() ? in.substr(pos, length) : std::string();
  pos += length + 1;
  return out;
}

}  // namespace

WireValue WireValue::Basic(const char* signature, std::uint64_t bits) {
  WireValue v = Make(signature);
  v.bits = bits;
  return v;
}

WireValue WireValue::Text(const char* signature, std::string text) {
  WireValue v = Make(signature);
  v.text = std::move(text);
  return v;
}

// Keeps the double's bit pattern, which Marshal writes as 8 bytes, like x and t.
WireValue WireValue::Double(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return Basic("d", bits);
}

WireValue WireValue::Variant(WireValue content) {
  WireValue v = Make("v");
  v.items.push_back(std::move(content));
  return v;
}

// The signature comes from the fields: Struct({Byte(1), Str("a")}) is "(ys)".
WireValue WireValue::Struct(std::vector<WireValue> fields) {
  WireValue v = Make("(" + SignatureOf(fields) + ")");
  v.items = std::move(fields);
  return v;
}

WireValue WireValue::Entry(WireValue key, WireValue value) {
  WireValue v = Make("{" + key.signature + value.signature + "}");
  v.items.push_back(std::move(key));
  v.items.push_back(std::move(value));
  return v;
}

// elementSignature is taken as given, and nothing compares it with the elements. An empty vector
// still yields a typed signature such as "as".
WireValue WireValue::Array(std::string elementSignature, std::vector<WireValue> elements) {
  WireValue v = Make("a" + elementSignature);
  v.items = std::move(elements);
  return v;
}

// The ints are copied into packed in host byte order. Marshal appends packed after the length and
// padding, so the array needs no items.
WireValue WireValue::Int32Array(const std::vector<std::int32_t>& values) {
  WireValue v = Make("ai");
  v.packed.resize(values.size() * 4);
  if (!values.empty()) std::memcpy(v.packed.data(), values.data(), v.packed.size());
  return v;
}

WireValue WireValue::StrArray(const std::vector<std::string>& values) {
  std::vector<WireValue> items;
  for (const std::string& s : values) items.push_back(Str(s));
  return Array("s", std::move(items));
}

WireValue WireValue::Repeated(const WireValue& element, std::size_t count) {
  WireValue v = Make("a" + element.signature);
  if (count == 0) return v;
  // One element marshalled from offset 0 and padded so that the next one starts aligned too: the
  // copies lie as they would in the message (for elements that align no deeper than their own
  // start: strings, numbers, structures).
  std::string one;
  // For example, Str("ab") marshals to 7 bytes and is padded to 8. Three copies make 24 bytes, and
  // the final pad is dropped, leaving 23, so the array's length ends at its last element.
  Marshal(one, element);
  const std::size_t unpadded = one.size();
  Pad(one, Alignment(element.signature[0]));
  v.packed.reserve(one.size() * count);
  for (std::size_t i = 0; i < count; ++i) v.packed += one;
  v.packed.resize(v.packed.size() - (one.size() - unpadded));
  return v;
}

// Concatenates the signatures in order; an empty list gives an empty signature.
std::string SignatureOf(const std::vector<WireValue>& values) {
  std::string out;
  for (const WireValue& v : values) out += v.signature;
  return out;
}

WireClient::WireClient(const std::string& address, Pump pump) : pump_(std::move(pump)) {
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  socklen_t size = 0;
  // Returns the text after key up to the next comma, or to the end of address.
  auto value = [&](const std::string& key) -> std::string {
    const std::size_t at = address.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    return address.substr(from, address.find(',', from) - from);
  };
  // A path takes precedence over an abstract name. If neither gives a usable name, the constructor
  // returns with fd_ at -1, so Connected() is false.
  if (const std::string path = value("unix:path="); !path.empty() && path.size() < sizeof where.sun_path) {
    std::memcpy(where.sun_path, path.data(), path.size());
    // The path's length counts its terminating nul, which where{} already zeroed.
    size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  } else if (const std::string name = value("unix:abstract=");
             !name.empty() && name.size() + 1 < sizeof where.sun_path) {
    // An abstract name begins after a nul in sun_path[0], and its length counts exactly its bytes,
    // with no terminator.
    std::memcpy(where.sun_path + 1, name.data(), name.size());
    size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  } else {
    return;
  }
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  if (connect(fd_, reinterpret_cast<sockaddr*>(&where), size) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  // The EXTERNAL mechanism: the bus knows us by the socket's credentials.
  std::string uid = std::to_string(getuid());
  // The uid goes as the hex of its decimal digits: uid 1000 becomes "31303030".
  std::string hex;
  for (const char c : uid) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[(c >> 4) & 0xF];
    hex += digits[c & 0xF];
  }
  // The protocol wants one nul byte before the first command line.
  const std::string auth = std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n";
  if (write(fd_, auth.data(), auth.size()) != static_cast<ssize_t>(auth.size())) return;
  std::string line;
  char c = 0;
  while (line.find("\r\n") == std::string::npos && ReadExactly(&c, 1, 5000)) line += c;
  // Any answer other than OK leaves fd_ open but name_ empty, so Connected() stays false.
  if (line.rfind("OK ", 0) != 0) return;
  const std::string begin = "BEGIN\r\n";
  if (write(fd_, begin.data(), begin.size()) != static_cast<ssize_t>(begin.size())) return;
  // Hello must be the first call on a bus connection; its reply's string is the connection's
  // unique name.
  const WireReply hello =
      Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", {});
  if (hello.answered && !hello.error) name_ = hello.text;
}

WireClient::~WireClient() {
  if (fd_ >= 0) close(fd_);
}

std::uint32_t WireClient::Send(const std::string& destination, const std::string& path,
                               const std::string& interface, const std::string& member,
                               const std::vector<WireValue>& args) {
  // Serial 0 makes Wait return an unanswered reply at once.
  if (fd_ < 0) return 0;
  std::string body;
  // The body is marshalled from offset 0; its alignment holds because it is appended at an 8-byte
  // boundary.
  for (const WireValue& arg : args) Marshal(body, arg);
  std::vector<WireValue> fields;
  // Each header field is a (yv) structure: a code byte and the value in a variant.
  auto field = [&fields](std::uint8_t code, WireValue value) {
    fields.push_back(WireValue::Struct({WireValue::Byte(code), WireValue::Variant(std::move(value))}));
  };
  // The codes are path 1, interface 2, member 3, destination 6 and signature 8. Interface and
  // destination are left out when empty, and the signature only appears when there are arguments.
  field(1, WireValue::Path(path));
  if (!interface.empty()) field(2, WireValue::Str(interface));
  field(3, WireValue::Str(member));
  if (!destination.empty()) field(6, WireValue::Str(destination));
  const std::string signature = SignatureOf(args);
  if (!signature.empty()) field(8, WireValue::Sig(signature));
  // Pre-increment makes the first serial 1.
  const std::uint32_t serial = ++serial_;
  // Begins with 'l' for little-endian, type 1 (a method call), no flags and protocol version 1.
  // The body length and serial follow, so the field array's length lands at offset 12.
  std::string message = {'l', 1, 0, 1};
  Put<std::uint32_t>(message, static_cast<std::uint32_t>(body.size()));
  Put<std::uint32_t>(message, serial);
  Marshal(message, WireValue::Array("(yv)", std::move(fields)));
  // The header must end on an 8-byte boundary before the body.
  Pad(message, 8);
  message += body;
  std::size_t sent = 0;
  while (sent < message.size()) {
    // MSG_DONTWAIT keeps a full socket from blocking. MSG_NOSIGNAL turns a closed peer into an
    // error instead of SIGPIPE.
    const ssize_t n = ::send(fd_, message.data() + sent, message.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) {
      // The bus may not take more until we read what it sends us.
      pollfd p{fd_, POLLOUT | POLLIN, 0};
      // Waits up to 100 ms and retries; an error or hangup abandons the send with 0.
      if (poll(&p, 1, 100) < 0 || (p.revents & (POLLERR | POLLHUP))) return 0;
      // Draining here files any replies in replies_, where Wait still finds them. After
      // StopReading the loop only waits for room.
      if (reading_ && (p.revents & POLLIN)) ReadMessage(0);
      continue;
    }
    sent += static_cast<std::size_t>(n);
  }
  return serial;
}

// timeoutMs bounds each wait for data, not the whole read. End of stream or an error gives false,
// with some bytes possibly already stored in to.
bool WireClient::ReadExactly(char* to, std::size_t size, int timeoutMs) {
  std::size_t got = 0;
  while (got < size) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    const ssize_t n = read(fd_, to + got, size - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads one message when one comes within `timeoutMs` and keeps it when it is a reply.
bool WireClient::ReadMessage(int timeoutMs) {
  // Only this first wait uses timeoutMs; once a message starts, each later chunk may take up to 5
  // s.
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  std::string in(16, '\0');
  if (!ReadExactly(in.data(), 16, 5000)) return false;
  // In the fixed part, offset 4 holds the body length, 8 the serial (skipped) and 12 the field
  // array's length. All are read as little-endian, whatever byte 0 says.
  std::size_t pos = 4;
  const std::uint32_t bodyLength = Get<std::uint32_t>(in, pos);
  Get<std::uint32_t>(in, pos);
  const std::uint32_t fieldsLength = Get<std::uint32_t>(in, pos);
  // The body starts at the header's end rounded up to 8: a field array of 61 bytes ends at 77, so
  // the body starts at 80.
  const std::size_t bodyStart = (16 + fieldsLength + 7) / 8 * 8;
  in.resize(bodyStart + bodyLength);
  if (!ReadExactly(in.data() + 16, in.size() - 16, 5000)) return false;
  const int type = in[1];
  WireReply reply;
  reply.answered = true;
  reply.error = type == 3;
  std::uint32_t replySerial = 0;
  pos = 16;
  // Walks the (yv) structures; each starts on 8 and holds a code, its variant's signature and the
  // value.
  while (pos < 16 + fieldsLength) {
    pos = (pos + 7) / 8 * 8;
    const int code = static_cast<unsigned char>(in[pos++]);
    const std::string signature = GetText(in, pos, 'g');
    const char kind = signature.empty() ? 'y' : signature[0];
    if (kind == 'u') {
      const std::uint32_t value = Get<std::uint32_t>(in, pos);
      if (code == 5) replySerial = value;
    } else if (kind == 's' || kind == 'o' || kind == 'g') {
      const std::string value = GetText(in, pos, kind);
      if (code == 4) reply.errorName = value;
      if (code == 8) reply.signature = value;
    } else {
      break;  // no other kind in a header
    }
  }
  // Only replies to a call, types 2 and 3, are kept. Other messages are read and dropped, and the
  // method still returns true.
  if ((type == 2 || type == 3) && replySerial != 0) {
    if (!reply.signature.empty() && reply.signature[0] == 's') {
      std::size_t at = bodyStart;
      reply.text = GetText(in, at, 's');
    }
    // Elements are read until the array's byte length is used up or the buffer ends.
    if (reply.signature.rfind("ai", 0) == 0) {
      std::size_t at = bodyStart;
      const std::uint32_t bytes = Get<std::uint32_t>(in, at);
      const std::size_t end = at + bytes;
      while (at < end && at + 4 <= in.size()) reply.ints.push_back(Get<std::int32_t>(in, at));
    }
    // A later reply to the same serial replaces an earlier one.
    replies_[replySerial] = reply;
  }
  return true;
}

WireReply WireClient::Wait(std::uint32_t serial, int timeoutMs) {
  // Serial 0 comes from a failed Send.
  if (serial == 0) return {};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    const auto it = replies_.find(serial);
    if (it != replies_.end()) {
      WireReply reply = it->second;
      // Erased, so replies_ holds only replies not yet claimed.
      replies_.erase(it);
      return reply;
    }
    // The deadline is checked only between reads; a read in progress can run past it.
    if (std::chrono::steady_clock::now() > deadline) return {};
    // With a pump, reads wait just 1 ms so the pump runs often; without one, they wait 20 ms.
    ReadMessage(pump_ ? 1 : 20);
    if (pump_) pump_();
  }
}
