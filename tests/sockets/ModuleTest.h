// A test that talks to the sockets module in its own process. Start-ups are counted for the whole
// process, so every start-up a test makes is cleaned up again when it ends.
#pragma once

#include <gtest/gtest.h>

#include "WsockModule.h"

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ws.Complete()) << "the sockets module did not load from " << QV_MODULE_FILE;
  }
  void TearDown() override {
    if (!ws.WSACleanup) return;
    while (ws.WSACleanup() == 0) {
    }
  }
  // Starts the module asking for version 1.1, as the program does.
  void Start() {
    QvWSAData data;
    ASSERT_EQ(ws.WSAStartup(0x0101, &data), 0);
  }

  WsockModule ws;
};
