// What a hostile server or a local user can do to the client, and what the client must not
// give away: endless messages, a server that drips, links in the spool, lone CRs, secrets in
// its words, and the wire format SMTP demands.
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <thread>

#include "soup/soup_run.h"

namespace tidewire::soup::testing {
namespace {

// Lines of text until the client hangs up, or `bytes` of them and the end of the block.
bool Body(const ScriptedServer::Send& send, std::size_t bytes) {
  const std::string line = std::string(1000, 'x') + "\r\n";
  for (std::size_t sent = 0; sent < bytes; sent += line.size()) {
    if (!send(line)) return false;
  }
  return send(".\r\n");
}

constexpr std::size_t kEndless = SIZE_MAX;
constexpr std::size_t kTooLarge = 17u << 20;

ScriptedServer::Answer Pop3(std::size_t first_size) {
  return [first_size](const std::string& command, const ScriptedServer::Send& send) {
    if (command == "UIDL") {
      send("+OK\r\n1 huge\r\n2 small\r\n.\r\n");
    } else if (command == "RETR 1") {
      send("+OK\r\n") && Body(send, first_size);
    } else if (command == "RETR 2") {
      send("+OK\r\nFrom: a@b\r\nSubject: small\r\n\r\nhello\r\n.\r\n");
    } else if (command == "CAPA") {
      send("-ERR\r\n");
    } else {
      send("+OK\r\n");
    }
  };
}

ScriptedServer::Answer Nntp(std::size_t first_size) {
  return [first_size](const std::string& command, const ScriptedServer::Send& send) {
    if (command.starts_with("GROUP")) {
      send("211 2 1 2 alt.test\r\n");
    } else if (command.starts_with("ARTICLE 1")) {
      send("220 1 <1@x>\r\n") && Body(send, first_size);
    } else if (command.starts_with("ARTICLE 2")) {
      send("220 2 <2@x>\r\nFrom: a@b\r\nSubject: small\r\n\r\nhello\r\n.\r\n");
    } else if (command.starts_with("CAPABILITIES")) {
      send("500 no\r\n");
    } else {
      send(command == "QUIT" ? "205 bye\r\n" : "200 ok\r\n");
    }
  };
}

// Each group's read list is on the disk with its articles before the next group is asked
// for: a client killed there fetches nothing of the first group again.
TEST(NewsFetch, EachGroupIsRememberedWithItsArticles) {
  TempDir dir;
  std::string newsrc_at_second_group;
  ScriptedServer server("200 news\r\n", [&](const std::string& command, const auto& send) {
    if (command == "GROUP alt.two") newsrc_at_second_group = ReadBytes(dir / ".newsrc");
    if (command.starts_with("GROUP")) {
      send("211 1 1 1 " + command.substr(6) + "\r\n");
    } else if (command.starts_with("ARTICLE 1")) {
      send("220 1 <1@x>\r\nFrom: a@b\r\nSubject: one\r\n\r\nhello\r\n.\r\n");
    } else {
      send(command == "QUIT"           ? "205 bye\r\n"
           : command == "CAPABILITIES" ? "500 no\r\n"
                                       : "200 ok\r\n");
    }
  });
  WriteBytes(dir / ".newsrc", "alt.one:\nalt.two:\n");
  const SoupResult result = RunSoup(dir.path(), {"-m"}, {"NNTPSERVER=" + server.At()});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(newsrc_at_second_group, "alt.one: 1\nalt.two:\n");
  EXPECT_NE(ReadBytes(dir / "0000001.MSG").find("Subject: one"), std::string::npos);
}

struct EndlessCase {
  const char* name;
  bool news;
  std::size_t first_size;
  int status;  // of the first run
  const char* says;
};

void PrintTo(const EndlessCase& row, std::ostream* os) { *os << row.name; }

class EndlessMessage : public ::testing::TestWithParam<EndlessCase> {};

// A message over 16 MiB is skipped for good: the first run says so and takes what follows when
// the session is still in step; no run fetches it again.
TEST_P(EndlessMessage, IsSkippedOnceAndForAll) {
  const EndlessCase& c = GetParam();
  ScriptedServer server(c.news ? "200 news\r\n" : "+OK pop\r\n",
                        c.news ? Nntp(c.first_size) : Pop3(c.first_size));
  TempDir dir;
  WriteBytes(dir / ".newsrc", "alt.test:\n");
  const std::vector<std::string> args =
      c.news ? std::vector<std::string>{"-m", "-k", "0"}
             : std::vector<std::string>{"-n", "-r", server.At(), "gw", "secret"};
  const std::vector<std::string> env = {"NNTPSERVER=" + server.At(), "TIDEWIRE_SOUP_TIMEOUT=5"};
  const SoupResult first = RunSoup(dir.path(), args, env);
  EXPECT_EQ(first.status, c.status) << first.output;
  EXPECT_NE(first.output.find(c.says), std::string::npos) << first.output;
  const SoupResult second = RunSoup(dir.path(), args, env);
  EXPECT_EQ(second.status, 0) << second.output;
  const std::string fetched = ReadBytes(dir / (c.news ? "0000001.MSG" : "0000000.MSG"));
  EXPECT_EQ(fetched.find("xxxxxxxxxx"), std::string::npos);
  EXPECT_NE(fetched.find("Subject: small"), std::string::npos);
  EXPECT_EQ(fetched.find("Subject: small"), fetched.rfind("Subject: small")) << "fetched twice";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EndlessMessage,
    ::testing::Values(
        EndlessCase{"pop3_endless", false, kEndless, 1, "does not end: the session is given up"},
        EndlessCase{"pop3_too_large", false, kTooLarge, 0, "left on the server, not fetched"},
        EndlessCase{"nntp_endless", true, kEndless, 1, "does not end: the session is given up"},
        EndlessCase{"nntp_too_large", true, kTooLarge, 0, "skipped"}),
    [](const auto& info) { return std::string(info.param.name); });

// A time-out per read let a server that sends a byte now and then hold the run for ever.
TEST(HostileServer, DrippingBytesMeetTheLineAndSessionDeadlines) {
  std::atomic<bool> stop{false};
  ScriptedServer drip("+OK pop\r\n", [&](const std::string& command, const auto& send) {
    if (command != "UIDL") {
      send(command == "CAPA" ? "-ERR\r\n" : "+OK\r\n");
      return;
    }
    send("+OK\r\n");
    for (int i = 0; i < 100 && !stop && send(i % 2 == 0 ? "1" : "\r\n"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  TempDir dir;
  for (const auto& [env, says] :
       {std::pair{"TIDEWIRE_SOUP_SESSION=1000", "no answer in time"},
        std::pair{"TIDEWIRE_SOUP_SESSION=2", "the session took longer"}}) {
    const SoupResult result =
        RunSoup(dir.path(), {"-n", drip.At(), "gw", "secret"}, {"TIDEWIRE_SOUP_TIMEOUT=1.5", env});
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find(says), std::string::npos) << result.output;
  }
  stop = true;
}

// The password reaches the server from the environment, never from the command line, and no
// word of the client shows it, whatever the server or the settings did with it.
TEST(ClientSecrets, NeverInItsWordsAndTakenFromTheEnvironment) {
  ScriptedServer echo("+OK pop\r\n", [](const std::string& command, const auto& send) {
    if (command.starts_with("PASS ")) {
      send("-ERR wrong password " + command.substr(5) + "\r\n");
    } else {
      send(command == "CAPA" ? "-ERR\r\n" : "+OK\r\n");
    }
  });
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    const char* says;
  } cases[] = {
      {{"-n", echo.At(), "gw"}, {"TIDEWIRE_SOUP_PASSWORD=S3cretPw"}, 1, "wrong password ***"},
      {{"-n", echo.At()}, {"TIDEWIRE_SOUP_PASSWORD=S3cretPw"}, 2, "no login name"},
      {{"-n", echo.At(), "", "S3cretPw"}, {}, 2, "no login name"},
      {{"-n", "pop3s://u:S3cretPw@host:99999", "gw", "x"}, {}, 1, "u:***@host"},
      {{"-m"}, {"NNTPSERVER=nntps://u:S3cretPw@host:0"}, 1, "u:***@host"},
      {{"--help", echo.At(), "gw", "S3cretPw"}, {}, 0, "usage: tidewire-soup"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env = c.env;
    env.push_back("TIDEWIRE_SOUP_TIMEOUT=2");
    WriteBytes(dir / ".newsrc", "alt.test:\n");
    const SoupResult result = RunSoup(dir.path(), c.args, env);
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("S3cretPw"), std::string::npos) << result.output;
  }
  const Servers& servers = Servers::Get();
  servers.EmptyMailbox("user07");
  servers.Deliver("user07", "1.a", "From: a@b\nSubject: by env\n\nhi\n");
  const SoupResult result = RunSoup(dir.path(), {"-n", servers.At("POP3_PORT"), "user07"},
                                    {"TIDEWIRE_SOUP_PASSWORD=secret"});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(ReadBytes(dir / "0000000.MSG").find("Subject: by env"), std::string::npos);
}

// A client left running by a killed gateway is never joined by a second one in its station.
TEST(ClientLock, OneClientAtATimeInAStation) {
  TempDir dir;
  SilentServer dead;
  // The first client waits for a greeting that never comes, long enough for a loaded machine;
  // it is killed once the second has been turned away.
  std::thread first([&] {
    (void)RunSoup(dir.path(), {"-n", dead.At(), "gw", "pw"}, {"TIDEWIRE_SOUP_TIMEOUT=60"});
  });
  SoupResult second;
  for (int i = 0; i < 100 && second.output.find("another") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    second = RunSoup(dir.path(), {"-n", "spool:internet", "gw", "pw"});
  }
  (void)std::system(("pkill -KILL -f -- '-n " + dead.At() + "' >/dev/null").c_str());
  first.join();
  EXPECT_EQ(second.status, 1) << second.output;
  EXPECT_NE(second.output.find("another tidewire-soup still works in this station"),
            std::string::npos)
      << second.output;
  EXPECT_EQ(RunSoup(dir.path(), {"-n", "spool:internet", "gw", "pw"}).status, 0);
}

// A spool folder others can write: a link there is no mail, and a lone CR no line end.
TEST(SpoolFolder, TakesRegularFilesOnlyAndSplitsNoMessageAtALoneCr) {
  TempDir dir;
  WriteBytes(dir / "TWIRE.CFG", "password S3cretPw\n");
  fs::create_directories(dir / "internet" / "inbox");
  fs::create_symlink(dir / "TWIRE.CFG", dir / "internet" / "inbox" / "1-link");
  WriteBytes(dir / "internet" / "inbox" / "2-mail",
             "From: a@b\nSubject: one\n\nabc\rFrom POPmail x\rTo: mary@x\n");
  const SoupResult result = RunSoup(dir.path(), {"-n", "spool:internet", "gw", "pw"});
  EXPECT_EQ(result.status, 0) << result.output;
  const std::string fetched = ReadBytes(dir / "0000000.MSG");
  EXPECT_EQ(fetched.find("S3cretPw"), std::string::npos);
  EXPECT_NE(fetched.find("abc\n>From POPmail x\nTo: mary@x\n"), std::string::npos) << fetched;
  EXPECT_EQ(fetched.find('\r'), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(dir / "internet" / "inbox" / "1-link"));
}

// RFC 5321: CR LF alone ends a line in DATA, and no line is longer than 998 octets; a long line
// travels whole, in quoted-printable.
TEST(SmtpWire, NoBareCrAndNoLineOver998OctetsYetEveryByteArrives) {
  const Servers& servers = Servers::Get();
  TempDir dir;
  const std::string mark = "wire-" + std::to_string(::getpid());
  std::string long_line;
  for (int i = 0; i < 300; ++i) long_line += "word" + std::to_string(i) + " =";
  WritePacket(dir.path(),
              {"From: gw@tidewire.test\nTo: bob@example.org\nSubject: " + mark +
               "\n\nabc\rMAIL FROM:<x@evil>\n" + long_line + "\nlast\n"},
              {});
  const SoupResult result = RunSoup(dir.path(), {"-s", servers.At("SMTP_PORT"), "alice", "secret"});
  EXPECT_EQ(result.status, 0) << result.output;
  const std::vector<std::string> stored = servers.StoredMail(mark);
  ASSERT_EQ(stored.size(), 1u);
  std::string mail;
  for (std::size_t i = 0; i < stored.front().size(); ++i) {
    const char c = stored.front()[i];
    if (c != '\r') {
      mail += c;
      continue;
    }
    EXPECT_EQ(stored.front()[i + 1], '\n') << "bare CR at " << i;
  }
  EXPECT_NE(mail.find("Content-Transfer-Encoding: quoted-printable"), std::string::npos) << mail;
  std::string decoded;
  std::size_t longest = 0;
  std::size_t start = mail.find("\n\n") + 2;
  for (std::size_t end; start < mail.size(); start = end + 1) {
    end = mail.find('\n', start);
    if (end == std::string::npos) end = mail.size();
    std::string line = mail.substr(start, end - start);
    longest = std::max(longest, line.size());
    const bool soft = !line.empty() && line.back() == '=';
    if (soft) line.pop_back();
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '=' && i + 2 < line.size() + 1) {
        decoded += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        decoded += line[i];
      }
    }
    if (!soft) decoded += '\n';
  }
  EXPECT_LE(longest, 76u);
  EXPECT_NE(decoded.find("abc\nMAIL FROM:<x@evil>\n" + long_line + "\nlast\n"), std::string::npos)
      << decoded;
}

}  // namespace
}  // namespace tidewire::soup::testing
