// SPDX-License-Identifier: MIT
#include "web/accounts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <streambuf>

#include "tests/support/temp_folder.h"
#include "web/login_throttle.h"
#include "web/sessions.h"
#include "web/user_command.h"

namespace {

TEST(ParseChannels, ListsOfDistinctChannelsOnly) {
  EXPECT_EQ(web::ParseChannels("1,2,5")->to_ulong(), 0b10011u);
  EXPECT_EQ(web::ParseChannels("-")->to_ulong(), 0u);
  for (const char* bad : {"", "0", "9", "1,1", "1,", ",1", "12", "a", "1;2"}) {
    EXPECT_FALSE(web::ParseChannels(bad)) << bad;
  }
  EXPECT_EQ(web::FormatChannels(*web::ParseChannels("8,3")), "3,8");
}

TEST(AccountFile, KeepsOnlyHashesInAPrivateFileReadBackAsWritten) {
  test_support::TempFolder folder;
  std::string path = folder / "conf/users";
  web::Account anna{"anna", *web::ParseChannels("1,2"), false, web::HashPassword("s3cret")};
  web::Account boss{"boss", {}, true, web::HashPassword("other")};
  std::string error;
  ASSERT_TRUE(web::AccountFile::Save(path, {anna, boss}, error)) << error;
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_NE(text.find("$argon2id$"), std::string::npos);
  auto loaded = web::AccountFile::Load(path, error);
  ASSERT_TRUE(loaded) << error;
  ASSERT_EQ(loaded->size(), 2u);
  EXPECT_TRUE(web::PasswordMatches((*loaded)[0].password_hash, "s3cret"));
  EXPECT_FALSE(web::PasswordMatches((*loaded)[0].password_hash, "s3cret "));
  EXPECT_TRUE((*loaded)[0].MayHear(2));
  EXPECT_FALSE((*loaded)[0].MayHear(3));
  EXPECT_TRUE((*loaded)[1].MayHear(8));
}

TEST(AccountFile, AMalformedLineIsRefusedWithItsNumber) {
  test_support::TempFolder folder;
  std::string path = folder.Write("users", "# comment\nanna:1:user:$argon2id$x\nbob:1:root:h\n");
  std::string error;
  EXPECT_FALSE(web::AccountFile::Load(path, error));
  EXPECT_NE(error.find(":3:"), std::string::npos) << error;
}

TEST(SessionTable, EndsAfterTheIdleTimeWithoutUse) {
  auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  web::SessionTable sessions(std::chrono::seconds(60), [&now] { return now; });
  std::string token = sessions.Open("anna");
  EXPECT_EQ(token.size(), 64u);
  now += std::chrono::seconds(59);
  EXPECT_EQ(sessions.User(token), "anna");
  now += std::chrono::seconds(59);
  EXPECT_EQ(sessions.User(token), "anna");  // the use above restarted the idle time
  now += std::chrono::seconds(60);
  EXPECT_FALSE(sessions.User(token));
  EXPECT_NE(sessions.Open("anna"), token);
}

TEST(ParseIdleTime, SecondsOrACountWithItsUnit) {
  EXPECT_EQ(web::ParseIdleTime("1800"), std::chrono::seconds(1800));
  EXPECT_EQ(web::ParseIdleTime("90s"), std::chrono::seconds(90));
  EXPECT_EQ(web::ParseIdleTime("30m"), std::chrono::seconds(1800));
  EXPECT_EQ(web::ParseIdleTime("2h"), std::chrono::seconds(7200));
  for (const char* bad : {"", "0", "m", "10d", "-5", "1.5h"}) EXPECT_FALSE(web::ParseIdleTime(bad));
}

TEST(LoginThrottle, DoublesTheWaitPerFailureByNameAndByAddress) {
  auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  web::LoginThrottle throttle([&now] { return now; });
  for (int i = 0; i < web::kFreeFailures - 1; ++i) throttle.Failed("anna", "10.0.0.1");
  EXPECT_EQ(throttle.WaitSeconds("anna", "10.0.0.1"), 0);
  throttle.Failed("anna", "10.0.0.1");
  EXPECT_EQ(throttle.WaitSeconds("anna", "10.0.0.9"), 1);   // the name, from anywhere
  EXPECT_EQ(throttle.WaitSeconds("other", "10.0.0.1"), 1);  // the address, for any name
  now += std::chrono::seconds(1);
  throttle.Failed("anna", "10.0.0.1");
  EXPECT_EQ(throttle.WaitSeconds("anna", "10.0.0.1"), 2);
  throttle.Succeeded("anna", "10.0.0.1");
  EXPECT_EQ(throttle.WaitSeconds("anna", "10.0.0.1"), 0);
}

TEST(UserCommand, AddsListsChangesAndRemovesAccountsAndRefusesWhatIsWrong) {
  test_support::TempFolder folder;
  const std::string path = folder / "users";
  struct Row {
    std::vector<std::string> arguments;
    std::string password;
    int result;
  } rows[] = {
      {{"user", "add", "anna", "--channels", "1,2"}, "first", 0},
      {{"user", "add", "boss", "--admin"}, "boss", 0},
      {{"user", "add", "anna", "--channels", "3"}, "again", 1},  // has an account
      {{"user", "add", "x y", "--channels", "1"}, "pw", 1},
      {{"user", "add", "carl"}, "pw", 2},  // no channels, no --admin
      {{"user", "add", "carl", "--channels", "9"}, "pw", 2},
      {{"user", "add", "carl", "--channels", "1", "--bogus"}, "pw", 2},
      {{"user", "add", "carl", "--channels", "1"}, "", 1},  // no password given
      {{"user", "passwd", "anna"}, "second", 0},
      {{"user", "passwd", "nobody"}, "pw", 1},
      {{"user", "remove", "boss"}, "", 0},
      {{"user", "remove", "boss"}, "", 1},
      {{"user", "rename", "anna"}, "", 2},
      {{"users", "list"}, "", 2},
  };
  for (const Row& row : rows) {
    std::ostringstream output, errors;
    int result = web::UserCommand(
        row.arguments, path, [&row] { return row.password; }, output, errors);
    EXPECT_EQ(result, row.result) << row.arguments[1] << " " << row.arguments.back();
    // A password source that gives nothing has said why itself.
    if (result == 0 || !row.password.empty()) {
      EXPECT_EQ(errors.str().empty(), result == 0) << errors.str();
    }
  }
  std::ostringstream output, errors;
  ASSERT_EQ(web::UserCommand({"user", "list"}, path, {}, output, errors), 0) << errors.str();
  EXPECT_EQ(output.str(), "anna 1,2\n");
  std::string error;
  auto accounts = web::AccountFile::Load(path, error);
  ASSERT_TRUE(accounts && accounts->size() == 1) << error;
  EXPECT_TRUE(web::PasswordMatches(accounts->front().password_hash, "second"));
  EXPECT_FALSE(web::PasswordMatches(accounts->front().password_hash, "first"));
}

// Lines handed out a character at a time, noting whether the terminal echoed while any was read.
class EchoWatchingLines : public std::streambuf {
 public:
  EchoWatchingLines(std::string text, int terminal) : text_(std::move(text)), terminal_(terminal) {}
  bool Echoed() const { return echoed_; }

 protected:
  int_type underflow() override {
    if (at_ == text_.size()) return traits_type::eof();
    termios modes{};
    echoed_ = echoed_ || (tcgetattr(terminal_, &modes) == 0 && (modes.c_lflag & ECHO) != 0);
    char* next = text_.data() + at_++;
    setg(next, next, next + 1);
    return traits_type::to_int_type(*next);
  }

 private:
  std::string text_;
  int terminal_;
  size_t at_ = 0;
  bool echoed_ = false;
};

// A pseudo-terminal stands in for the operator's.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    }
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  int Slave() const { return slave_; }
  tcflag_t LocalModes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes.c_lflag;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(TerminalOrLinePassword, ReadsTheStreamItIsGivenWithTheTerminalsEchoOff) {
  PseudoTerminal tty;
  ASSERT_GE(tty.Slave(), 0);
  const tcflag_t before = tty.LocalModes();
  ASSERT_TRUE(before & ECHO);
  struct Row {
    bool on_terminal;
    std::string typed;
    std::string password;
  } rows[] = {
      {true, "s3cret\ns3cret\n", "s3cret"},
      {true, "s3cret\nother\n", ""},  // the two differ
      {true, "\n\n", ""},
      {false, "piped\n", "piped"},  // one line, no prompt
  };
  for (const Row& row : rows) {
    EchoWatchingLines lines(row.typed, tty.Slave());
    std::istream input(&lines);
    std::ostringstream errors;
    const int terminal = row.on_terminal ? tty.Slave() : -1;
    EXPECT_EQ(web::TerminalOrLinePassword(input, errors, terminal)(), row.password) << row.typed;
    const bool refused = errors.str().find("recweb: ") != std::string::npos;
    EXPECT_EQ(refused, row.password.empty()) << errors.str();
    EXPECT_EQ(lines.Echoed(), !row.on_terminal) << row.typed;
    EXPECT_EQ(tty.LocalModes(), before) << row.typed;
  }
}

}  // namespace
