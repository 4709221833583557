// Moving a recorded night to another date: forgetting it and recording it
// again, both in one transaction, so that the history reads as if it had
// been recorded under that date, and a failure leaves it as it was.
#include "companion/history/plumbing.h"

bool RedateNight(History& history, const std::string& night, const std::string& to, RedateOutcome& outcome,
                 std::string& error) {
  StartCall(history);
  outcome = RedateNoNight;
  std::vector<NightTotals> nights;
  std::vector<Standing> players;
  KindTotals totals;
  bool forgotten = false;
  const bool written = WriteWhole(
      history,
      [&] {
        std::string ignored;
        if (!ReadNightTotals(history, nights, ignored)) return false;
        bool recorded = false;
        for (const NightTotals& n : nights) {
          if (n.night == to) outcome = RedateDateTaken;
          if (n.night == night) {
            recorded = true;
            totals = n.totals;
          }
        }
        // A night that is not there, or a date taken, leaves the file as it was.
        if (!recorded) outcome = RedateNoNight;
        if (!recorded || outcome == RedateDateTaken) return true;
        outcome = NightRedated;
        return VisitNights(
                   history, night, night, [&](const std::string&, const std::vector<Standing>& p) { players = p; },
                   ignored) &&
               ForgetNight(history, night, forgotten, ignored) && forgotten &&
               RecordNight(history, to, players, totals, ignored);
      },
      error);
  if (!written) outcome = RedateNoNight;
  return written;
}
