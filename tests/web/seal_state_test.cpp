// SPDX-License-Identifier: MIT
// recweb with the recorder's public key: the list and the recording's page say whether each
// recording is sealed and unaltered, once its background check is done; a download's audit
// line names the SHA-256 handed over and its seal.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/computer/seal_file_hash.h"
#include "platform/computer/seal_journal.h"
#include "platform/computer/seal_key.h"
#include "tests/web/web_fixture.h"
#include "web/seal_check.h"

namespace web_test {
namespace {

constexpr common::RecordingTime kMorning{2024, 3, 7, 9, 4, 5};
constexpr int64_t kMorningMs = 1709802245LL * 1000;

class SealState : public WebFixture {
 protected:
  void SealOf(const std::string& relative) {
    std::string path = fs::canonical(Drive() / "REC" / relative).string();
    std::string sha256, error;
    uint64_t bytes = 0;
    ASSERT_TRUE(computer::Sha256OfFile(path, sha256, bytes, error)) << error;
    computer::AppendedEntry appended;
    ASSERT_TRUE(computer::AppendSealEntry(
        seals_, kMorningMs, "sealed",
        {{"file", "C:\\x"}, {"path", path}, {"bytes", std::to_string(bytes)}, {"sha256", sha256}},
        secret_, appended, error))
        << error;
  }

  void StartWithSeals() {
    std::string error;
    auto drives = host::DriveMap::Parse("C=" + Drive().string(), error);
    ASSERT_TRUE(drives) << error;
    store_ = std::make_unique<web::RecordingStore>(
        winfs::WindowsFileSystem(*drives, Drive().string()), table_);
    check_ = std::make_unique<web::SealCheck>(seals_, public_);
    web::ServerConfig config;
    config.accounts_path = AccountsPath();
    config.session_idle = std::chrono::seconds(600);
    config.clock = [this] { return now_; };
    config.audit_stream = audit_to_;
    config.seals = check_.get();
    server_ = std::make_unique<web::WebServer>(config, *store_);
    port_ = server_->Bind("127.0.0.1", 0);
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_->Run(); });
  }

  // The page once nothing on it is being checked any more (generously bounded).
  std::string Settled(const std::string& path, const std::string& token) {
    std::string body;
    for (int i = 0; i < 200; ++i) {
      auto answer = Get(path, token);
      if (!answer) return "";
      body = answer->body;
      if (body.find("seal-checking") == std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return body;
  }

  void SetUp() override {
    WebFixture::SetUp();
    ASSERT_TRUE(computer::SealCryptoReady());
    std::string error;
    ASSERT_TRUE(computer::LoadOrMakeSealKey(seals_, secret_, public_, error)) << error;
  }
  void TearDown() override {
    WebFixture::TearDown();
    check_.reset();
  }

  std::string seals_ = folder_.Path() + "/seals";
  computer::SealSecretKey secret_{};
  computer::SealPublicKey public_{};
  std::unique_ptr<web::SealCheck> check_;
};

TEST_F(SealState, ListAndPageShowSealedAlteredAndUnsealed) {
  std::string sealed = WriteRecording(1, kMorning, CallOf(300));
  common::RecordingTime later = kMorning;
  later.minute += 1;
  std::string altered = WriteRecording(1, later, CallOf(300));
  later.minute += 1;
  std::string unsealed = WriteRecording(2, later, CallOf(300));
  SealOf(sealed);
  SealOf(altered);
  { std::ofstream(Drive() / "REC" / altered, std::ios::app) << "x"; }
  StartWithSeals();
  std::string token = LogIn("boss", "boss-secret");

  std::string list = Settled("/list?ch=1&ch=2&from=2024-03-07&to=2024-03-07", token);
  auto row_of = [&list](const std::string& ref) {
    size_t at = list.find("data-ref=\"" + ref + "\"");
    return at == std::string::npos ? "" : list.substr(at, list.find("</tr>", at) - at);
  };
  EXPECT_NE(row_of(sealed).find("seal-sealed"), std::string::npos) << list;
  EXPECT_NE(row_of(altered).find("seal-altered"), std::string::npos) << list;
  EXPECT_NE(row_of(unsealed).find("seal-unsealed"), std::string::npos) << list;

  EXPECT_NE(Settled("/rec/" + altered, token).find("id=\"seal\" class=\"seal-altered\""),
            std::string::npos);
  EXPECT_NE(Settled("/rec/" + sealed, token).find("id=\"seal\" class=\"seal-sealed\""),
            std::string::npos);
}

TEST_F(SealState, DownloadsAuditLineNamesTheHashAndItsSeal) {
  std::string sealed = WriteRecording(1, kMorning, CallOf(300));
  SealOf(sealed);
  StartWithSeals();
  std::string token = LogIn("boss", "boss-secret");
  ASSERT_EQ(Get("/wav/" + sealed + "?download=1", token)->status, 200);
  std::string sha256, error;
  uint64_t bytes = 0;
  ASSERT_TRUE(computer::Sha256OfFile((Drive() / "REC" / sealed).string(), sha256, bytes, error));
  EXPECT_NE(audit_.str().find(" sha256=" + sha256 + " seal=sealed"), std::string::npos)
      << audit_.str();
  // A play is no hand-over: its line stays as it was.
  ASSERT_EQ(Get("/wav/" + sealed, token)->status, 200);
  size_t play = audit_.str().find(" play ");
  ASSERT_NE(play, std::string::npos) << audit_.str();
  EXPECT_EQ(audit_.str().find("sha256", play), std::string::npos) << audit_.str();
}

}  // namespace
}  // namespace web_test
