/*
 * Checks the order in which a poll wakes, asks, repeats and gives up, by joining its callbacks
 * into one line of marks and comparing that with the expected line. RunPoll plays the other side:
 * SendQuery decides whether the query just sent gets a reply, and the loop then calls Answered or
 * TimedOut until the poll is no longer busy. The second test steps through the wake wait and
 * Cancel by hand.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "DetectFakes.h"
#include "ProbePoll.h"

namespace {

using TWake = TProbePoll::TWake;

struct TPollCase {
    const char* name;
    size_t units;
    TProbePoll::TRules rules;
    bool probeAnswers;
    // Per unit the try that is answered (1 to 3), or 0 for a unit that stays silent.
    std::vector<int> answerAt;
    // q<unit> a query, W the wake-up burst, P the probe answered, A<unit> and S<unit> a unit
    // answered or silent, F the end.
    const char* events;
};

// Drives a poll to its end: a reply comes where the case says, every other window and the
// quiet time after the burst run out.
QString RunPoll(const TPollCase& c)
{
    TFakeTimer timer;
    TProbePoll poll(timer);
    QStringList log;
    std::vector<int> tries(c.units, 0);
    bool probing = c.rules.Wake == TWake::WhenProbeSilent;
    bool answerNow = false;
    poll.SendQuery = [&](size_t unit) {
        log << QStringLiteral("q%1").arg(unit);
        // The probe goes to unit 0 but is not counted in tries, so answerAt 2 means the second
        // query after it: in "q0 P q0 q0 A0" the reply to the unit comes on the third q0.
        answerNow = probing ? c.probeAnswers : ++tries[unit] == c.answerAt[unit];
        probing = false;
    };
    poll.SendWake = [&] { log << QStringLiteral("W"); };
    poll.OnProbeAnswered = [&] { log << QStringLiteral("P"); };
    poll.OnAnswered = [&](size_t unit) { log << QStringLiteral("A%1").arg(unit); };
    poll.OnSilent = [&](size_t unit) { log << QStringLiteral("S%1").arg(unit); };
    poll.OnFinished = [&] { log << QStringLiteral("F"); };
    poll.Start(c.units, c.rules);
    // The guard keeps a poll that never finishes from hanging the test; the missing F then fails
    // the comparison.
    for (int guard = 0; poll.Busy() && guard < 100; ++guard) {
        EXPECT_EQ(timer.armed, poll.Waking() ? c.rules.WakeWaitMs : TProbePoll::ReplyWindowMs) << c.name;
        if (poll.WindowOpen() && answerNow)
            EXPECT_TRUE(poll.Answered());
        else
            poll.TimedOut();
    }
    EXPECT_FALSE(poll.Answered()) << "no window after the end";
    return log.join(u' ');
}

}  // namespace

TEST(ProbePoll, RulesDecideWakingRetriesAndTheEarlyEnd)
{
    // The third value is the number of repeats, so a silent unit is asked three times. With the
    // last value true, a third-try reply counts like silence towards the two that end the poll:
    // unit 1 is late, unit 2 silent, so S3 follows without a q3.
    const TProbePoll::TRules byAddress{TWake::WhenProbeSilent, 3000, 2, true};
    const TProbePoll::TRules power{TWake::WhenProbeSilent, 900, 2, false};
    const TProbePoll::TRules byNumber{};
    const TProbePoll::TRules portStatus{TWake::First, 1000, 2, false};
    const TPollCase cases[] = {
        {"silent probe wakes; last-try and silent units end it", 4, byAddress, false, {1, 3, 0, 1},
         "q0 W q0 A0 q1 q1 q1 A1 q2 q2 q2 S2 S3 F"},
        {"an answered probe skips the burst", 2, byAddress, true, {2, 1}, "q0 P q0 q0 A0 q1 A1 F"},
        {"a last-try answer is not slow unless the rules say so", 4, power, false, {1, 3, 0, 0},
         "q0 W q0 A0 q1 q1 q1 A1 q2 q2 q2 S2 q3 q3 q3 S3 F"},
        {"two silent units end it, the rest silent unasked", 4, power, false, {0, 0, 1, 1},
         "q0 W q0 q0 q0 S0 q1 q1 q1 S1 S2 S3 F"},
        {"no burst and no early end", 3, byNumber, false, {0, 0, 2}, "q0 q0 q0 S0 q1 q1 q1 S1 q2 q2 A2 F"},
        {"burst first", 2, portStatus, false, {1, 1}, "W q0 A0 q1 A1 F"},
        {"nothing to ask", 0, portStatus, false, {}, "F"},
    };
    for (const TPollCase& c : cases)
        EXPECT_EQ(RunPoll(c).toStdString(), c.events) << c.name;
}

TEST(ProbePoll, CancelEndsWithoutAWordAndAnswersOutsideAWindowAreRefused)
{
    TFakeTimer timer;
    TProbePoll poll(timer);
    int finished = 0, queries = 0;
    poll.SendQuery = [&](size_t) { ++queries; };
    poll.OnFinished = [&] { ++finished; };
    poll.Start(3, {TWake::First, 500, 0, false});
    EXPECT_TRUE(poll.Waking());
    EXPECT_FALSE(poll.Answered());
    // Ends the wake wait, which opens the first reply window and sends the one query counted
    // below.
    timer.Fire();
    EXPECT_TRUE(poll.WindowOpen());
    poll.Cancel();
    EXPECT_FALSE(poll.Busy());
    EXPECT_EQ(timer.armed, -1);
    EXPECT_FALSE(poll.Answered());
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(queries, 1);
}
