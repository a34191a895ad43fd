// SPDX-License-Identifier: MIT
#include "web/login_throttle.h"

#include <algorithm>

namespace web {
namespace {

// Beyond this many records the ones whose delay has passed long ago are dropped, so that names
// made up by the thousand cannot fill the memory.
constexpr size_t kMaxRecords = 10000;

std::string UserKey(const std::string& user) { return "user:" + user; }
std::string AddressKey(const std::string& address) { return "address:" + address; }

}  // namespace

int64_t LoginThrottle::WaitSeconds(const std::string& user, const std::string& address) {
  std::lock_guard lock(mutex_);
  auto now = clock_();
  return std::max(Wait(UserKey(user), now), Wait(AddressKey(address), now));
}

void LoginThrottle::Failed(const std::string& user, const std::string& address) {
  std::lock_guard lock(mutex_);
  auto now = clock_();
  if (records_.size() > kMaxRecords) Forget(now);
  Fail(UserKey(user), now);
  Fail(AddressKey(address), now);
}

void LoginThrottle::Succeeded(const std::string& user, const std::string& address) {
  std::lock_guard lock(mutex_);
  records_.erase(UserKey(user));
  records_.erase(AddressKey(address));
}

void LoginThrottle::Fail(const std::string& key, std::chrono::steady_clock::time_point now) {
  Record& record = records_[key];
  ++record.failures;
  if (record.failures < kFreeFailures) return;
  int doublings = std::min(record.failures - kFreeFailures, 20);
  auto delay =
      std::min<std::chrono::seconds>(kFirstDelay * (int64_t{1} << doublings), kLongestDelay);
  record.blocked_until = now + delay;
}

int64_t LoginThrottle::Wait(const std::string& key,
                            std::chrono::steady_clock::time_point now) const {
  auto found = records_.find(key);
  if (found == records_.end() || found->second.blocked_until <= now) return 0;
  auto left = found->second.blocked_until - now;
  return std::chrono::ceil<std::chrono::seconds>(left).count();
}

void LoginThrottle::Forget(std::chrono::steady_clock::time_point now) {
  std::erase_if(records_, [now](const auto& entry) {
    return entry.second.blocked_until + kLongestDelay < now;
  });
}

}  // namespace web
