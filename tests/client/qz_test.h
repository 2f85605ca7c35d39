// Shared set-up of the library tests: a fresh library (empty tables, ids from 0) per test.
#pragma once

#include <gtest/gtest.h>
#include <quorvex.h>

#include <string>

#include "fixtures/bound_port.h"
#include "fixtures/fake_appliance.h"
#include "library.h"

namespace qztest {

using fake::be;
using fake::Bytes;
using fake::Close;
using fake::Drain;
using fake::Expect;
using fake::Send;
using fake::Silence;

class Library : public ::testing::Test {
 protected:
  void SetUp() override { qz::library_start(); }
  void TearDown() override { qz::library_stop(); }

  // Logs in to the fake appliance with a token, answering command 1 once. Keep-session is on
  // from the login until a test turns it off: a poll round in between is answered.
  int login(fake::FakeAppliance& dev, const std::string& token = "tok-1") {
    qzclient_setServerPort(dev.address().c_str(), dev.port());
    dev.on(0, keep_session_answer());
    dev.on(1, {Expect(be(1).str("admin").str("pw")), Send(be(0).str(token))});
    return qzclient_alllogin(dev.address().c_str(), "admin", "pw");
  }
  // A keep-session of any session answered with status 0.
  static fake::Script keep_session_answer() { return {Expect(be(0)), fake::AnyText(), Expect(be(0)), Send(be(0))}; }
  // The request head of a session's command.
  static Bytes head(int32_t cmd, const std::string& token = "tok-1") { return be(cmd).str(token); }
};

}  // namespace qztest
