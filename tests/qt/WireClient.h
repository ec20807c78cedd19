// A bus client that writes D-Bus messages byte by byte: any signature and any body the type
// grammar allows, also those no binding would send, so the tests can put to the program's objects
// what a careless or hostile client of the session might.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// One value with its complete type.
struct WireValue {
  std::string signature;
  std::uint64_t bits = 0;        // y b n q i u x t d
  std::string text;              // s o g
  std::vector<WireValue> items;  // a struct's fields, an array's elements, a dict entry's key and
                                 // value, a variant's content
  std::string packed;            // an array's elements already in wire form (long arrays)

  static WireValue Byte(std::uint8_t v) { return Basic("y", v); }
  static WireValue Bool(bool v) { return Basic("b", v ? 1 : 0); }
  static WireValue Int16(std::int16_t v) { return Basic("n", static_cast<std::uint16_t>(v)); }
  static WireValue UInt16(std::uint16_t v) { return Basic("q", v); }
  static WireValue Int32(std::int32_t v) { return Basic("i", static_cast<std::uint32_t>(v)); }
  static WireValue UInt32(std::uint32_t v) { return Basic("u", v); }
  static WireValue Int64(std::int64_t v) { return Basic("x", static_cast<std::uint64_t>(v)); }
  static WireValue UInt64(std::uint64_t v) { return Basic("t", v); }
  static WireValue Double(double v);
  static WireValue Str(std::string v) { return Text("s", std::move(v)); }
  static WireValue Path(std::string v) { return Text("o", std::move(v)); }
  static WireValue Sig(std::string v) { return Text("g", std::move(v)); }
  static WireValue Variant(WireValue content);
  static WireValue Struct(std::vector<WireValue> fields);
  static WireValue Entry(WireValue key, WireValue value);  // a dict entry, an element of a{..}
  static WireValue Array(std::string elementSignature, std::vector<WireValue> elements);
  static WireValue Int32Array(const std::vector<std::int32_t>& values);
  static WireValue StrArray(const std::vector<std::string>& values);
  // An array of `count` copies of `element`, marshalled once (for arrays of millions).
  static WireValue Repeated(const WireValue& element, std::size_t count);

 private:
  static WireValue Basic(const char* signature, std::uint64_t bits);
  static WireValue Text(const char* signature, std::string text);
};

std::string SignatureOf(const std::vector<WireValue>& values);

struct WireReply {
  bool answered = false;  // false: no reply within the time allowed
  bool error = false;
  std::string errorName;
  std::string text;                // the body's first string, when it starts with one (an error's message)
  std::vector<std::int32_t> ints;  // the body's first array, when it starts with one of int32 (ai)
  std::string signature;
};

class WireClient {
 public:
  // Runs while a reply is awaited (the tests turn Qt's event loop in it).
  using Pump = std::function<void()>;

  // Connects to `address` (unix:path=... or unix:abstract=...) and says Hello; Connected() tells.
  WireClient(const std::string& address, Pump pump);
  ~WireClient();
  WireClient(const WireClient&) = delete;
  WireClient& operator=(const WireClient&) = delete;

  bool Connected() const { return fd_ >= 0 && !name_.empty(); }
  // From now on the client reads nothing the bus sends it, also while a send waits for room.
  void StopReading() { reading_ = false; }
  const std::string& Name() const { return name_; }

  // Sends a method call; returns its serial (0 when the connection failed).
  std::uint32_t Send(const std::string& destination, const std::string& path, const std::string& interface,
                     const std::string& member, const std::vector<WireValue>& args);
  WireReply Wait(std::uint32_t serial, int timeoutMs = 10000);
  WireReply Call(const std::string& destination, const std::string& path, const std::string& interface,
                 const std::string& member, const std::vector<WireValue>& args, int timeoutMs = 10000) {
    return Wait(Send(destination, path, interface, member, args), timeoutMs);
  }

 private:
  bool ReadMessage(int timeoutMs);
  bool ReadExactly(char* to, std::size_t size, int timeoutMs);

  int fd_ = -1;
  bool reading_ = true;
  Pump pump_;
  std::string name_;
  std::uint32_t serial_ = 0;
  std::map<std::uint32_t, WireReply> replies_;
};
