// SPDX-License-Identifier: MIT
// recweb under a crowd, on the loopback: fifty people logged in, each listing, opening, playing
// from the start and seeking in its own recordings for a minute. Every answer must be the right
// one, byte for byte, and the server's memory must stay where it was once warm.
#include <atomic>
#include <fstream>
#include <mutex>
#include <random>

#include "tests/web/web_fixture.h"

namespace web_test {
namespace {

constexpr int kClients = 50;
constexpr int kRecordings = 40;
constexpr auto kWarmUp = std::chrono::seconds(10);
constexpr auto kLoad = std::chrono::seconds(60);

// The resident memory of this process (the server runs in it), in bytes.
int64_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

struct Recording {
  std::string ref;
  Bytes wav;  // as rec2wav writes it
};

// What an answer must be: its status, and its body whole or a text it holds.
struct Want {
  int status = 200;
  const Bytes* bytes = nullptr;
  std::string_view holds;
};

// The first fault of an answer, or empty.
std::string FaultOf(const httplib::Result& answer, const Want& want, const std::string& what) {
  if (!answer) return what + ": " + httplib::to_string(answer.error());
  if (answer->status != want.status) return what + ": status " + std::to_string(answer->status);
  if (want.bytes &&
      !std::equal(answer->body.begin(), answer->body.end(), want.bytes->begin(), want.bytes->end(),
                  [](char a, uint8_t b) { return uint8_t(a) == b; })) {
    return what + ": other bytes";
  }
  if (answer->body.find(want.holds) == std::string::npos) return what + ": not all there";
  return "";
}

class Load : public WebFixture {
 protected:
  // What one client does at its `step`-th request: the first fault it saw, or empty.
  std::string Step(httplib::Client& client, const httplib::Headers& session, int step,
                   std::mt19937& random) {
    const Recording& recording = recordings_[size_t(random() % recordings_.size())];
    const std::string wav = "/wav/" + recording.ref;
    switch (step % 5) {
      case 0:
        return FaultOf(client.Get(kListPath, session), {200, nullptr, listing_}, kListPath);
      case 1:
        return FaultOf(client.Get(("/rec/" + recording.ref).c_str(), session),
                       {200, nullptr, "id=\"player\""}, recording.ref);
      case 2:
        return FaultOf(client.Get(wav.c_str(), session), {200, &recording.wav, {}}, wav);
      case 3:
        return FaultOf(client.Get(("/wave/" + recording.ref).c_str(), session),
                       {200, nullptr, "<svg"}, recording.ref);
      default: {
        size_t first = random() % recording.wav.size();
        size_t last = std::min(recording.wav.size() - 1, first + random() % 50000);
        std::string range = "bytes=" + std::to_string(first) + "-" + std::to_string(last);
        httplib::Headers headers = session;
        headers.emplace("Range", range);
        Bytes part(recording.wav.begin() + long(first), recording.wav.begin() + long(last) + 1);
        return FaultOf(client.Get(wav.c_str(), headers), {206, &part, {}}, wav + " " + range);
      }
    }
  }

  static constexpr const char* kListPath = "/list?ch=1&ch=2&from=2024-03-01&to=2024-03-31";
  std::string listing_;  // what every list answer holds
  std::vector<Recording> recordings_;
};

TEST_F(Load, FiftyClientsForAMinuteGetEveryAnswerRightInFlatMemory) {
  for (int i = 0; i < kRecordings; ++i) {
    common::RecordingTime start{2024,        3, uint16_t(1 + i % 28), uint16_t(8 + i % 10),
                                uint16_t(i), 0};
    recordings_.push_back({WriteRecording(1 + i % 2, start, CallOf(5000 + 400 * i)), {}});
  }
  std::ofstream audit(folder_ / "audit.log");
  audit_to_ = &audit;
  Start();
  for (Recording& recording : recordings_) recording.wav = Rec2WavOf(recording.ref);
  listing_ = "Найдено записей: " + std::to_string(kRecordings) + "<";
  std::vector<std::string> tokens;
  for (int k = 0; k < kClients; ++k) {
    tokens.push_back(k % 2 ? LogIn("anna", "anna-secret") : LogIn("boss", "boss-secret"));
    ASSERT_FALSE(tokens.back().empty()) << k;
  }
  const auto begin = std::chrono::steady_clock::now();
  std::atomic<int64_t> requests = 0;
  std::mutex faults_lock;
  std::vector<std::string> faults;
  std::vector<std::thread> clients;
  for (int k = 0; k < kClients; ++k) {
    clients.emplace_back([&, k] {
      std::mt19937 random{unsigned(k)};
      httplib::Client client("127.0.0.1", port_);
      client.set_keep_alive(k % 3 != 0);  // a third open a connection for every request
      httplib::Headers session = {{"Cookie", std::string(web::kSessionCookie) + "=" + tokens[k]}};
      for (int step = k; std::chrono::steady_clock::now() - begin < kLoad; ++step) {
        std::string fault = Step(client, session, step, random);
        ++requests;
        if (fault.empty()) continue;
        std::lock_guard lock(faults_lock);
        faults.push_back(fault);
      }
    });
  }
  std::this_thread::sleep_until(begin + kWarmUp);
  const int64_t warm = ResidentBytes();
  for (std::thread& client : clients) client.join();
  const int64_t end = ResidentBytes();
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
  EXPECT_GT(requests.load(), kClients * 10);
  ASSERT_GT(warm, 0);
  EXPECT_LT(end, warm + warm / 10 + 5 * 1024 * 1024)
      << "resident " << warm / 1024 << " KiB when warm, " << end / 1024 << " KiB at the end";
  std::cout << requests.load() << " requests; resident " << warm / 1024 << " KiB when warm, "
            << end / 1024 << " KiB at the end\n";
}

}  // namespace
}  // namespace web_test
