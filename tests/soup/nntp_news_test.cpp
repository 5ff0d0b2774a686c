// News against the real INN: posting, fetching as rnews batches, .newsrc, catch-up, the
// packet limit and AUTHINFO.
#include <thread>

#include "soup/soup_run.h"
#include "support/holds.h"

namespace tidewire::soup::testing {
namespace {

using tidewire::testing::Holds;

std::string Article(const std::string& group, const std::string& subject,
                    const std::string& body = "Hello.\n") {
  static int serial = 0;
  return "From: Jane Doe <jane@tidewire.test>\nNewsgroups: " + group + "\nSubject: " + subject +
         "\nMessage-ID: <" + std::to_string(++serial) + "." + std::to_string(::getpid()) + "." +
         std::to_string(::time(nullptr)) + "@tidewire.test>\n\n" + body;
}

void Post(const fs::path& dir, const std::vector<std::string>& articles,
          const std::string& server = Servers::Get().At("NNTP_PORT")) {
  WritePacket(dir, {}, articles);
  const SoupResult result = RunSoup(dir, {"-s", "unused"}, {"NNTPSERVER=" + server});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_FALSE(fs::exists(dir / "NEWS.MSG"));
  EXPECT_FALSE(fs::exists(dir / "REPLIES"));
}

// The articles of an rnews batch; each "#! rnews N" must count the bytes that follow.
std::vector<std::string> Batch(const std::string& bytes) {
  std::vector<std::string> articles;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes.compare(pos, 9, "#! rnews ") != 0) {
      ADD_FAILURE() << "no rnews line at " << pos;
      break;
    }
    const std::size_t lf = bytes.find('\n', pos);
    const std::size_t size = std::stoul(bytes.substr(pos + 9, lf - pos - 9));
    articles.push_back(bytes.substr(lf + 1, size));
    pos = lf + 1 + size;
  }
  return articles;
}

SoupResult FetchNews(const fs::path& dir, const std::vector<std::string>& options = {},
                     const std::string& server = Servers::Get().At("NNTP_PORT")) {
  std::vector<std::string> args = {"-m"};
  args.insert(args.end(), options.begin(), options.end());
  return RunSoup(dir, args, {"NNTPSERVER=" + server});
}

TEST(NntpNews, PostedArticlesComeBackAsRnewsBatchesInNewsrcOrder) {
  TempDir dir;
  Post(dir.path(),
       {Article("tw.g01", "first", ".dot line\n..two\nFrom me\n"), Article("tw.g01", "second")});
  // A reply file of type u (rnews batch), as other SOUP readers write them.
  const std::string third = Article("tw.g03", "third");
  WriteBytes(dir / "R001.MSG", "#! rnews " + std::to_string(third.size()) + "\n" + third);
  WriteBytes(dir / "REPLIES", "R001\tnews\tun\n");
  ASSERT_EQ(RunSoup(dir.path(), {"-s"}, {"NNTPSERVER=" + Servers::Get().At("NNTP_PORT")}).status,
            0);
  EXPECT_FALSE(fs::exists(dir / "R001.MSG"));
  WriteBytes(dir / ".NEWSRC", "tw.g01:\r\ntw.g02! 1-5\r\ntw.g03\r\n");
  const SoupResult result = FetchNews(dir.path(), {"-k", "500000"});
  ASSERT_EQ(result.status, 0) << result.output;
  const std::vector<std::string> first = Batch(ReadBytes(dir / "0000001.MSG"));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_TRUE(Holds(first[0], "Subject: first\n"));
  EXPECT_TRUE(Holds(first[0], "\n\n.dot line\n..two\nFrom me\n"));  // unstuffed, not quoted
  EXPECT_TRUE(Holds(first[1], "Subject: second\n"));
  // The unsubscribed group takes no area number.
  const std::vector<std::string> second = Batch(ReadBytes(dir / "0000002.MSG"));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_TRUE(Holds(second[0], "Subject: third\n"));
  EXPECT_EQ(ReadBytes(dir / "AREAS"), "0000001\ttw.g01\tun\n0000002\ttw.g03\tun\n");
  EXPECT_EQ(ReadBytes(dir / ".NEWSRC"), "tw.g01: 1-2\r\ntw.g02! 1-5\r\ntw.g03: 1\r\n");
  EXPECT_EQ(ReadBytes(dir / ".NEWSRC.old"), "tw.g01:\r\ntw.g02! 1-5\r\ntw.g03\r\n");
  // Read is read: nothing comes twice.
  fs::remove(dir / "0000001.MSG");
  fs::remove(dir / "0000002.MSG");
  ASSERT_EQ(FetchNews(dir.path()).status, 0);
  EXPECT_FALSE(fs::exists(dir / "0000001.MSG"));
  EXPECT_FALSE(fs::exists(dir / "AREAS"));
}

TEST(NntpNews, CatchUpThenTheLimitThenAMissingGroup) {
  TempDir dir;
  Post(dir.path(), {Article("tw.g04", "old one"), Article("tw.g04", "old two")});
  WriteBytes(dir / ".NEWSRC", "tw.g04:\n");
  const SoupResult caught =
      RunSoup(dir.path(), {"-m", "-c", "0"}, {"NNTPSERVER=" + Servers::Get().At("NNTP_PORT")});
  ASSERT_EQ(caught.status, 0) << caught.output;
  EXPECT_EQ(ReadBytes(dir / ".NEWSRC"), "tw.g04: 1-2\n");
  EXPECT_FALSE(fs::exists(dir / "0000001.MSG"));

  const std::string big(1500, 'x');
  Post(dir.path(), {Article("tw.g04", "new one", big + "\n"), Article("tw.g04", "new two")});
  // One kilobyte: the limit is checked after each article, so the first one comes alone.
  ASSERT_EQ(FetchNews(dir.path(), {"-k", "1"}).status, 0);
  std::vector<std::string> got = Batch(ReadBytes(dir / "0000001.MSG"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(Holds(got[0], "Subject: new one"));
  fs::remove(dir / "0000001.MSG");
  ASSERT_EQ(FetchNews(dir.path(), {"-k", "1"}).status, 0);
  got = Batch(ReadBytes(dir / "0000001.MSG"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(Holds(got[0], "Subject: new two"));
  EXPECT_EQ(ReadBytes(dir / ".NEWSRC"), "tw.g04: 1-4\n");

  WriteBytes(dir / ".NEWSRC", "tw.nosuchgroup:\ntw.g04: 1-4\n");
  const SoupResult missing = FetchNews(dir.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Holds(missing.output, "no group tw.nosuchgroup")) << missing.output;
  EXPECT_EQ(ReadBytes(dir / ".NEWSRC"),
            "tw.nosuchgroup:\ntw.g04: 1-4\n");  // no "!": the gateway refuses those
}

TEST(NntpNews, AuthInfoWhenTheServerAsks) {
  const Servers& servers = Servers::Get();
  const std::string port = servers["NNTP_AUTH_PORT"];
  TempDir dir;
  WriteBytes(dir / ".NEWSRC", "tw.g05:\n");
  const struct {
    std::string server;
    int status;
    const char* says;
  } cases[] = {
      {"127.0.0.1:" + port, 1, "the news server wants a login"},
      {"nntp://reader:wrong@127.0.0.1:" + port, 1, "refused the login of reader"},
      {"nntp://reader:secret@127.0.0.1:" + port, 0, ""},
      {servers.At("NNTPS_PORT", "nntps"), 0, ""},
      {servers.At("BAD_TLS_PORT", "nntps"), 1, "the certificate is not trusted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    const SoupResult result = FetchNews(dir.path(), {}, c.server);
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_TRUE(Holds(result.output, c.says)) << result.output;
  }
  Post(dir.path(), {Article("tw.g05", "after login")}, "nntp://reader:secret@127.0.0.1:" + port);
  ASSERT_EQ(FetchNews(dir.path(), {}, "nntp://reader:secret@127.0.0.1:" + port).status, 0);
  EXPECT_TRUE(Holds(ReadBytes(dir / "0000001.MSG"), "Subject: after login"));
}

}  // namespace
}  // namespace tidewire::soup::testing
