// SPDX-License-Identifier: MIT
// Failed log-ins slowed down per user name and per address: a few mistakes are free, then each
// failure doubles the time before the next attempt is heard at all, up to a quarter of an hour.
// An attempt inside that time is refused before any password is checked, so a storm of guesses
// costs the server nothing and no thread waits.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "web/sessions.h"

namespace web {

inline constexpr int kFreeFailures = 3;
inline constexpr std::chrono::seconds kFirstDelay{1};
inline constexpr std::chrono::seconds kLongestDelay{15 * 60};

class LoginThrottle {
 public:
  explicit LoginThrottle(Clock clock) : clock_(std::move(clock)) {}

  // 0 when an attempt of `user` from `address` may be heard now, else the seconds to wait.
  int64_t WaitSeconds(const std::string& user, const std::string& address);
  void Failed(const std::string& user, const std::string& address);
  void Succeeded(const std::string& user, const std::string& address);

 private:
  struct Record {
    int failures = 0;
    std::chrono::steady_clock::time_point blocked_until{};
  };
  void Fail(const std::string& key, std::chrono::steady_clock::time_point now);
  int64_t Wait(const std::string& key, std::chrono::steady_clock::time_point now) const;
  void Forget(std::chrono::steady_clock::time_point now);

  Clock clock_;
  std::mutex mutex_;
  std::unordered_map<std::string, Record> records_;
};

}  // namespace web
