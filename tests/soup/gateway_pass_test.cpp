// Whole gateway passes with tidewire-soup as souper95 against the real servers: a packet
// user's mail and news reach SMTP and INN, Internet mail and news reach FBB's mail.in.
#include <sstream>

#include "console/console_process.h"
#include "soup/soup_run.h"

namespace tidewire::soup::testing {
namespace {

using tidewire::testing::Holds;
using tidewire::testing::RunConsoleWith;

std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The demo station with its servers pointed at the test servers.
void MakeStation(const fs::path& dir, const std::string& user, const std::string& mark,
                 const std::string& mailbox = "") {
  const Servers& servers = Servers::Get();
  fs::copy(fs::path(TIDEWIRE_DEMO_DIR) / "station", dir, fs::copy_options::recursive);
  fs::create_directories(dir / "backup");
  fs::create_directories(dir / "bin");
  fs::create_symlink(TIDEWIRE_SOUP_BINARY, dir / "bin" / "souper95");
  std::istringstream config(ReadBytes(dir / "TWIRE.CFG"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(config, line);)
    lines.push_back(line.substr(0, line.find('\r')));
  lines[0] = (dir / "fbb" / "mail").string();
  // The SMTP login differs from the POP3 one: given in the server's URL.
  lines[9] = "smtp://alice:secret@127.0.0.1:" + servers["SMTP_PORT"];
  lines[10] = mailbox.empty() ? servers.At("POP3_PORT") : mailbox;
  lines[11] = servers.At("NNTP_PORT");
  lines[12] = user;
  lines[13] = "secret";
  WriteBytes(dir / "TWIRE.CFG", Crlf(lines));
  WriteBytes(dir / ".NEWSRC", "tw.g10:\r\n");
  WriteBytes(dir / "TWIRE.PTI", "TECH\r\n");
  WriteBytes(dir / "autogo", "");
  WriteBytes(dir / "fbb" / "mail" / "fbbemail",
             Crlf({"SP INET @ INET < XX2DEF $3001_XX0BBS", "Mail " + mark,
                   "R:261208/0500Z @:XX0BBS.#TST.DEU.EU #:101 [Testcity] $:3001_XX0BBS", "",
                   "#TO: friend@example.com", "Hello from the packet side.", "/EX",
                   "SP INET @ INET < XX2DEF $3002_XX0BBS", "News " + mark,
                   "R:261208/0501Z @:XX0BBS.#TST.DEU.EU #:102 [Testcity] $:3002_XX0BBS", "",
                   "#TO: tw.g10", "Packet news for the Internet.", "/EX"}));
}

TEST(GatewayPass, PacketAndInternetMeetThroughTheRealServers) {
  const Servers& servers = Servers::Get();
  TempDir dir;
  const std::string mark = "pass" + std::to_string(::getpid());
  MakeStation(dir.path(), "user10", mark);
  servers.EmptyMailbox("user10");
  servers.Deliver("user10", "1.a",
                  "From: Alice <alice@example.com>\nTo: Jane Doe <jane@example.org>\n"
                  "Subject: Internet " +
                      mark + "\n\nHello Jane.\n");
  const auto result =
      RunConsoleWith(dir.path(), "",
                     {"PATH=" + (dir / "bin").string() + ":/usr/bin:/bin",
                      "SSL_CERT_FILE=" + servers["CA_FILE"], "TIDEWIRE_SOUP_TIMEOUT=10"});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_TRUE(Holds(result.output, "- COMPLETED -"));

  // Packet to Internet: the mail by SMTP, the article on INN (and back in the same pass).
  const std::vector<std::string> sent = servers.StoredMail("Subject: Mail " + mark);
  ASSERT_EQ(sent.size(), 1u) << result.output;
  EXPECT_TRUE(Holds(sent[0], "X-MailFrom: jane@example.org\nX-RcptTo: friend@example.com\n"));
  EXPECT_FALSE(fs::exists(dir / "REPLIES"));
  EXPECT_FALSE(fs::exists(dir / "MAIL.MSG"));

  // Internet to packet: FBB's import file holds the e-mail to Jane and the news bulletin.
  const std::string mail_in = ReadBytes(dir / "fbb" / "mail" / "mail.in");
  EXPECT_TRUE(Holds(mail_in, "SP XX2DEF @ XX0BBS.#TST.DEU.EU"));
  EXPECT_TRUE(Holds(mail_in, "Internet " + mark));
  EXPECT_TRUE(Holds(mail_in, "News " + mark));
  EXPECT_TRUE(Holds(mail_in, "Packet news for the Internet."));
  EXPECT_EQ(servers.MailboxSize("user10"), 0u);
  EXPECT_TRUE(Holds(ReadBytes(dir / ".NEWSRC"), "tw.g10: 1"));
}

// A station whose provider takes only OAuth2 over IMAP: the AutoGO pass fetches by IMAP with
// the token TOKEN.CMD prints (the password is no token), into mail.in, and empties the INBOX.
TEST(GatewayPass, FetchesByImapWithAnOAuth2TokenIntoMailIn) {
  const Servers& servers = Servers::Get();
  TempDir dir;
  const std::string mark = "imap" + std::to_string(::getpid());
  MakeStation(dir.path(), "user26", mark,
              "imaps://;AUTH=XOAUTH2@127.0.0.1:" + servers["IMAPS_PORT"]);
  WriteBytes(dir / "TOKEN.CMD", "echo valid-user26\r\n");
  servers.EmptyMailbox("user26");
  servers.Deliver("user26", "1.a",
                  "From: Alice <alice@example.com>\nTo: Jane Doe <jane@example.org>\n"
                  "Subject: By IMAP " +
                      mark + "\n\nHello Jane, \xc3\xa9t\xc3\xa9.\n");
  const auto result =
      RunConsoleWith(dir.path(), "",
                     {"PATH=" + (dir / "bin").string() + ":/usr/bin:/bin",
                      "SSL_CERT_FILE=" + servers["CA_FILE"], "TIDEWIRE_SOUP_TIMEOUT=10"});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_TRUE(Holds(result.output, "fetched 1 mail(s) from 127.0.0.1:" + servers["IMAPS_PORT"]));
  EXPECT_TRUE(Holds(ReadBytes(dir / "fbb" / "mail" / "mail.in"), "By IMAP " + mark));
  EXPECT_EQ(servers.MailboxSize("user26"), 0u);
  EXPECT_TRUE(Holds(ReadBytes(servers["POP3_LOG"]), "Login: user=<user26>, method=XOAUTH2"));
}

// FILTER.CMD with SpamAssassin's spamd: the GTUBE mail is held in HELD/, the other reaches FBB,
// and TRAFFIC.LOG says so for both.
TEST(GatewayPass, SpamdHoldsTheTestSpamAndLetsTheRestOnTheAir) {
  const Servers& servers = Servers::Get();
  TempDir dir;
  const std::string mark = "spam" + std::to_string(::getpid());
  MakeStation(dir.path(), "user33", mark);
  servers.EmptyMailbox("user33");
  WriteBytes(dir / "FILTER.CMD", "spamc -c -x -d 127.0.0.1 -p " + servers["SPAMD_PORT"] + "\r\n");
  servers.Deliver("user33", "1.a",
                  "From: Spammer <spam@bad.example>\nTo: gate@example.net\nSubject: Offer " + mark +
                      "\n\nXJS*C4JDBQADN1.NSBN3*2IDNEN*GTUBE-STANDARD-ANTI-UBE-TEST-EMAIL*C.34X\n");
  servers.Deliver("user33", "2.a",
                  "From: Alice <alice@example.com>\nTo: Jane Doe <jane@example.org>\n"
                  "Date: Tue, 8 Dec 2026 10:00:00 +0000\nMessage-ID: <ham-" +
                      mark + "@example.com>\nSubject: Ham " + mark + "\n\nHello Jane.\n");
  const auto result =
      RunConsoleWith(dir.path(), "",
                     {"PATH=" + (dir / "bin").string() + ":/usr/bin:/bin",
                      "SSL_CERT_FILE=" + servers["CA_FILE"], "TIDEWIRE_SOUP_TIMEOUT=10"});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  const std::string mail_in = ReadBytes(dir / "fbb" / "mail" / "mail.in");
  EXPECT_TRUE(Holds(mail_in, "Ham " + mark));
  EXPECT_FALSE(Holds(mail_in, "Offer " + mark));
  EXPECT_TRUE(Holds(ReadBytes(dir / "HELD" / "1.MSG"), "GTUBE-STANDARD"));
  EXPECT_TRUE(Holds(ReadBytes(dir / "HELD" / "1.TXT"), "reason: FILTER.CMD held it\r\n"));
  const std::string traffic = ReadBytes(dir / "TRAFFIC.LOG");
  EXPECT_TRUE(Holds(traffic, "\tin\tspam@bad.example\t\tOffer " + mark));
  EXPECT_TRUE(Holds(traffic, "\tin\talice@example.com\tSP XX2DEF @ XX0BBS.#TST.DEU.EU\tHam "));
  EXPECT_TRUE(Holds(traffic, "\tout\tXX2DEF\tfriend@example.com\tMail " + mark));
}

}  // namespace
}  // namespace tidewire::soup::testing
