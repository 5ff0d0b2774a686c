// The client's readers and writers on their own: server addresses, .newsrc, header
// addresses and envelopes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "soup/imap_client.h"
#include "soup/message_header.h"
#include "soup/newsrc.h"
#include "soup/server_address.h"
#include "soup/soup_error.h"

namespace tidewire::soup {
namespace {

struct AddressCase {
  const char* text;
  Service service;
  const char* host;
  int port;
  TlsMode tls;
  const char* user;
  const char* password;
};

TEST(ServerAddress, ReadsEveryForm) {
  const AddressCase cases[] = {
      {"mail.example.org", Service::kMailbox, "mail.example.org", 110,
       TlsMode::kStartTlsWhenOffered, "", ""},
      {"mail.example.org:1110", Service::kMailbox, "mail.example.org", 1110,
       TlsMode::kStartTlsWhenOffered, "", ""},
      {"[::1]:2525", Service::kSmtp, "::1", 2525, TlsMode::kStartTlsWhenOffered, "", ""},
      {"::1", Service::kNntp, "::1", 119, TlsMode::kStartTlsWhenOffered, "", ""},
      {"pop3s://pop.example.org", Service::kMailbox, "pop.example.org", 995, TlsMode::kImplicit, "",
       ""},
      {"smtps://smtp.example.org/", Service::kSmtp, "smtp.example.org", 465, TlsMode::kImplicit, "",
       ""},
      {"submission://smtp.example.org", Service::kSmtp, "smtp.example.org", 587,
       TlsMode::kStartTlsWhenOffered, "", ""},
      {"nntps://news.example.org:5563", Service::kNntp, "news.example.org", 5563,
       TlsMode::kImplicit, "", ""},
      {"nntp://reader:s%40cr%3At@news.example.org", Service::kNntp, "news.example.org", 119,
       TlsMode::kStartTlsWhenOffered, "reader", "s@cr:t"},
      {"nntp://me@[2001:db8::1]:119", Service::kNntp, "2001:db8::1", 119,
       TlsMode::kStartTlsWhenOffered, "me", ""},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.text);
    const ServerAddress address = ParseServerAddress(c.text, c.service);
    EXPECT_FALSE(address.spool);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.tls, c.tls);
    EXPECT_EQ(address.user, c.user);
    EXPECT_EQ(address.password, c.password);
  }
  const ServerAddress spool = ParseServerAddress("spool:internet", Service::kSmtp);
  EXPECT_TRUE(spool.spool);
  EXPECT_EQ(spool.spool_dir, "internet");
}

TEST(ServerAddress, RefusesWhatIsNoServer) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "no mailbox (POP3 or IMAP) server given"},
      {"host:0", "the port is not a number from 1 to 65535"},
      {"host:99999", "the port is not a number from 1 to 65535"},
      {"host:pop", "the port is not a number from 1 to 65535"},
      {"imapx://host", "unknown scheme imapx://"},
      {"smtp://host", "a mailbox (POP3 or IMAP) server is needed here"},
      {"imaps://u;AUTH=CRAM-MD5@host", "unknown AUTH=CRAM-MD5 (known: XOAUTH2, OAUTHBEARER)"},
      {"imaps://u;LANG=de@host", "after ; only AUTH=mechanism may stand"},
      {"[::1", "a [ without ]"},
      {"pop3://u:p@", "no host name"},
      {"spool:", "spool: names no folder"},
      {"pop3://a%zzb@host", "a % is not followed by two hex digits"},
      {"ho st", "the host name holds a character"},
  };
  for (const auto& [text, why] : cases) {
    SCOPED_TRACE(text);
    try {
      (void)ParseServerAddress(text, Service::kMailbox);
      ADD_FAILURE() << "accepted";
    } catch (const SoupError& error) {
      EXPECT_NE(std::string(error.what()).find(why), std::string::npos) << error.what();
    }
  }
}

TEST(ServerAddress, ReadsImapAndTheAuthParameter) {
  const struct {
    const char* text;
    Protocol protocol;
    int port;
    const char* user;
    const char* mechanism;
  } cases[] = {
      {"imap://mail.example.org", Protocol::kImap, 143, "", ""},
      {"imaps://mail.example.org", Protocol::kImap, 993, "", ""},
      {"imaps://me%40example.org;AUTH=XOAUTH2@outlook.office365.com", Protocol::kImap, 993,
       "me@example.org", "XOAUTH2"},
      {"pop3s://;auth=oauthbearer@pop.gmail.com", Protocol::kPop3, 995, "", "OAUTHBEARER"},
      {"imap://u;AUTH=*@host:1143", Protocol::kImap, 1143, "u", ""},
      {"smtps://;AUTH=XOAUTH2@smtp.gmail.com", Protocol::kSmtp, 465, "", "XOAUTH2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Service service = c.protocol == Protocol::kSmtp ? Service::kSmtp : Service::kMailbox;
    const ServerAddress address = ParseServerAddress(c.text, service);
    EXPECT_EQ(address.protocol, c.protocol);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.user, c.user);
    EXPECT_EQ(address.mechanism, c.mechanism);
    EXPECT_EQ(address.has_credentials, *c.user != '\0');
  }
  EXPECT_THROW((void)ParseServerAddress("nntps://;AUTH=XOAUTH2@news", Service::kNntp), SoupError);
}

TEST(ImapResponse, ReadsFetchItemsAndWritesUidSets) {
  ImapClient::Response response;
  response.line =
      "* 12 FETCH (UID 345 RFC822.SIZE 2000 FLAGS (\\Seen \\Deleted) "
      "BODY[HEADER.FIELDS (MESSAGE-ID)] \x01"
      "0\x02 X-NAME \"a \\\"q\\\" b\" BODY[] NIL)";
  response.literals = {"Message-ID: <a@b>\r\n\r\n"};
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"UID", "345"},
      {"RFC822.SIZE", "2000"},
      {"FLAGS", "\\Seen \\Deleted"},
      {"BODY[HEADER.FIELDS (MESSAGE-ID)]", "Message-ID: <a@b>\r\n\r\n"},
      {"X-NAME", "a \"q\" b"},
      {"BODY[]", "NIL"}};
  EXPECT_EQ(FetchItems(response), expected);
  const std::pair<std::vector<std::uint64_t>, const char*> sets[] = {
      {{7}, "7"}, {{1, 2, 3, 5, 7, 8}, "1:3,5,7:8"}, {{4, 9, 10, 11}, "4,9:11"}};
  for (const auto& [uids, text] : sets) EXPECT_EQ(UidSet(uids), text);
}

TEST(Newsrc, KeepsLinesAndLineEndsAndMergesRanges) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.b: 1-10,12,11,20-15\n", "a.b: 1-12,15-20\n"},
      {"a.b\r\nc.d! 1-3\r\n# note\r\n\r\n", "a.b:\r\nc.d! 1-3\r\n# note\r\n\r\n"},
      {"a.b:1-5,3-9, 11\n", "a.b: 1-9,11\n"},
      {"a.b: 1-5\x1a"
       "garbage",
       "a.b: 1-5\n"},
      {"a.b: 1-5", "a.b: 1-5\n"},
      // Found by the fuzzer: a number past 2^64 once broke the merging of ranges.
      {"a.b: 5,99999999999999999999999,8,5\n", "a.b: 5,8,4611686018427387904\n"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(FormatNewsrc(ParseNewsrc(in)), out);
  }
  const Newsrc newsrc = ParseNewsrc("x: 1-3,7\ny! 2\n");
  ASSERT_TRUE(newsrc.lines[0].group);
  EXPECT_TRUE(newsrc.lines[0].group->subscribed);
  EXPECT_FALSE(newsrc.lines[1].group->subscribed);
  const ArticleSet& read = newsrc.lines[0].group->read;
  EXPECT_TRUE(read.Contains(2));
  EXPECT_FALSE(read.Contains(4));
  EXPECT_TRUE(read.Contains(7));
  EXPECT_EQ(read.FirstUnread(1), 4u);
  EXPECT_EQ(read.Highest(), 7u);
  ArticleSet expired = ArticleSet::Parse("5-6");
  EXPECT_EQ(expired.FirstUnread(99), 99u);  // nothing read from 1 on: the server's low mark
  expired.ExpireBelow(5);
  EXPECT_EQ(expired.Text(), "1-6");
}

TEST(MessageHeader, EnvelopeFromFromAndEveryRecipientField) {
  const std::string message =
      "From: \"Doe, Jane\" <jane@gate.example> (via packet)\n"
      "To: Bob <bob@example.org>,\n"
      "\t\"Smith, A.\" <a.smith@example.org>\n"
      "Cc: friends: carol@example.org, dave@example.org;, bob@example.org\n"
      "Bcc: (secret) eve@example.org\n"
      "Subject: To: nobody@example.org\n"
      "\n"
      "To: not-a-header@example.org\n";
  const Envelope envelope = EnvelopeOf(message);
  EXPECT_EQ(envelope.sender, "jane@gate.example");
  EXPECT_EQ(envelope.recipients,
            (std::vector<std::string>{"bob@example.org", "a.smith@example.org", "carol@example.org",
                                      "dave@example.org", "eve@example.org"}));
  const std::string sent = WithoutBcc(message);
  EXPECT_EQ(sent.find("eve@"), std::string::npos);
  EXPECT_EQ(sent.size(), message.size() - std::string("Bcc: (secret) eve@example.org\n").size());

  const Envelope resent = EnvelopeOf(
      "From: a@x.org\nTo: b@x.org\nResent-From: c@x.org\nResent-To: <@relay:d@x.org>\n\n");
  EXPECT_EQ(resent.recipients, std::vector<std::string>{"d@x.org"});
  // Addresses that would break the SMTP command line are no addresses.
  EXPECT_THROW((void)EnvelopeOf("From: a@x.org\nTo: <b@x.org\r>\n\n"), SoupError);
  EXPECT_THROW((void)EnvelopeOf("To: b@x.org\n\n"), SoupError);
}

}  // namespace
}  // namespace tidewire::soup
