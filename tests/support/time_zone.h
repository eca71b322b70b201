// A test fixture that runs each case in UTC unless the case sets another
// zone with set_tz; the caller's TZ is put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

class InTimeZone : public ::testing::Test {
 protected:
  void SetUp() override {
    had_tz_ = std::getenv("TZ") != nullptr;
    saved_tz_ = had_tz_ ? std::getenv("TZ") : "";
    set_tz("UTC");
  }
  void TearDown() override {
    if (had_tz_) {
      ::setenv("TZ", saved_tz_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  static void set_tz(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }

 private:
  std::string saved_tz_;
  bool had_tz_ = false;
};
