#include "cycle/health.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/file_layer.h"
#include "cycle/cycle_station.h"
#include "cycle/exit_status.h"
#include "cycle/run_cycle.h"
#include "support/scripted_operator.h"

namespace tidewire::cycle {
namespace {

using testing::CycleStation;
using testing::ReadBytes;
using testing::WriteBytes;
using tidewire::testing::ScriptedOperator;

constexpr std::time_t kNow = 1796685337;
constexpr const char* kBlockedBox =
    "Process stopped! There exists an unimported MAIL.IN file \r"
    "                                   OR\ran unsend EMAIL Packet";
constexpr std::time_t kMinute = 60;

struct StillCase {
  const char* name;
  Health health;
  const char* why;
};

void PrintTo(const StillCase& row, std::ostream* os) { *os << row.name; }

class MailMoving : public ::testing::TestWithParam<StillCase> {};

TEST_P(MailMoving, StandsStillOnlyPastTheSetMinutes) {
  EXPECT_EQ(MailNotMoving(GetParam().health, kNow, 30), GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MailMoving,
    ::testing::Values(
        StillCase{"never_anything", {}, ""},
        StillCase{"all_fresh", {kNow, kNow, kNow, kNow - 29 * kMinute, kNow - 29 * kMinute}, ""},
        StillCase{"mail_in_not_taken",
                  {kNow, kNow, kNow, kNow - 31 * kMinute, 0},
                  "FBB has not imported mail.in for more than 30 minutes"},
        StillCase{"packet_not_sent",
                  {kNow, kNow, kNow, 0, kNow - 31 * kMinute},
                  "the reply packet has not been sent for more than 30 minutes"},
        StillCase{"provider_unreachable",
                  {kNow, kNow - 31 * kMinute, kNow, 0, 0},
                  "no mail was fetched for more than 30 minutes"},
        StillCase{"never_fetched_since_a_good_pass",
                  {kNow - 31 * kMinute, 0, 0, 0, 0},
                  "no mail was fetched for more than 30 minutes"}),
    [](const auto& info) { return std::string(info.param.name); });

// A station whose FBB does not take mail.in: each pass is blocked (8, which a timer takes for
// success) until the set minutes are over; then the run ends with 10, which fails the unit.
TEST(Health, APassRecordsItAndAnUnattendedRunFailsWhenMailStandsStill) {
  CycleStation place;
  ScriptedOperator op;
  Station station(op, place.WorkDir());
  station.clock = [] { return kNow; };
  WriteBytes(place.Work("HEALTH.MIN"), "45\n");
  WriteBytes(place.Mailin("mail.in"), "not taken");
  WriteBytes(place.Work("HEALTH"), "mail.in waiting since: " + std::to_string(kNow - 40 * kMinute) +
                                       " then\r\nlast fetch: " + std::to_string(kNow) + "\r\n");
  std::string config = ReadBytes(place.Work("TWIRE.CFG"));
  config.replace(config.find("spool:internet\r\ndemo"), 14, "nntps://reader:S3cret@news.example");
  WriteBytes(place.Work("TWIRE.CFG"), config);
  op.ExpectOk(BoxKind::kError, kBlockedBox);
  EXPECT_EQ(RunCycle(station), PassEnd::kBlocked);
  // Each pass names its station and servers, without a password, and the last good pass.
  const auto heading =
      std::find_if(op.status_lines.begin(), op.status_lines.end(),
                   [](const std::string& l) { return l.starts_with(" Station "); });
  ASSERT_NE(heading, op.status_lines.end());
  EXPECT_TRUE(heading->ends_with(", news nntps://reader:***@news.example; last good pass never"))
      << *heading;
  for (const std::string& line : op.status_lines) EXPECT_EQ(line.find("S3cret"), std::string::npos);
  // The list says which file holds the pass up, and where.
  EXPECT_NE(std::find(op.status_lines.begin(), op.status_lines.end(),
                      "    " + place.Mailin("mail.in").string() +
                          " waits for FBB, which takes it at the start of a minute"),
            op.status_lines.end());
  EXPECT_EQ(StatusFor(PassEnd::kBlocked, station.MailNotMoving), ExitStatus::kPassBlocked);
  EXPECT_NE(ReadBytes(place.Work("HEALTH"))
                .find("mail.in waiting since: " + std::to_string(kNow - 40 * kMinute)),
            std::string::npos);
  WriteBytes(place.Work("HEALTH.MIN"), "30\n");
  op.ExpectOk(BoxKind::kError, kBlockedBox);
  (void)RunCycle(station);
  EXPECT_EQ(station.MailNotMoving, "FBB has not imported mail.in for more than 30 minutes");
  EXPECT_EQ(StatusFor(PassEnd::kBlocked, station.MailNotMoving), ExitStatus::kMailNotMoving);
  EXPECT_EQ(op.health,
            "*** Mail does not move: FBB has not imported mail.in for more than 30 "
            "minutes; last good pass never, fetch " +
                WhenText(kNow) + ", send never; mail.in waiting since " +
                WhenText(kNow - 40 * kMinute));
  fs::remove(place.Mailin("mail.in"));
  op.ExpectBox(BoxKind::kConfirmation, Buttons::kYesNo, "Should I get/send Internet mail now?",
               Answer::kYes);
  EXPECT_EQ(RunCycle(station), PassEnd::kCompleted);
  EXPECT_EQ(station.MailNotMoving, "");
  const Health health = ReadHealth(station.work_dir);
  EXPECT_EQ(health.last_good_pass, kNow);
  EXPECT_EQ(health.last_fetch, kNow);
  EXPECT_EQ(health.mailin_waiting_since, 0);
  EXPECT_TRUE(op.health.starts_with("Mail moves; last good pass " + WhenText(kNow))) << op.health;
  // The next start shows it before any pass.
  ScriptedOperator fresh;
  Station restarted(fresh, place.WorkDir());
  restarted.clock = [] { return kNow + 31 * kMinute; };
  ShowStationHealth(restarted.work_dir, restarted.Now(), restarted.op);
  EXPECT_TRUE(fresh.health.starts_with("*** Mail does not move: no mail was fetched"));
}

}  // namespace
}  // namespace tidewire::cycle
