// The history in a build without SQLite: every use says so.
#include "companion/history/store.h"

namespace {
// Answers the store's calls by failing them: each call that has an `error` sets it to this one
// message and returns false, or a null handle when opening. No History is created here, so a
// caller normally stops at the failed open, and the functions taking a History& are there so that
// callers still link. Visitors are never called, and output vectors stay as the caller passed
// them.
const char NotBuiltIn[] = "this cinderlattice was built without SQLite and keeps no history";
}

// Empty but complete, so that the delete in CloseHistory is well defined.
struct History {};

HistoryHandle OpenHistory(const std::string&, HistoryUse, std::string& error, HistoryFault* fault) {
  // The path is not even looked at, so the message is the same whether or not a file exists.
  error = NotBuiltIn;
  // `fault` is optional: a null pointer is skipped. Unreadable rather than HistoryDamaged, since
  // no file was examined.
  if (fault) *fault = HistoryUnreadable;
  return nullptr;
}

// Deleting null does nothing, so the null that OpenHistory returns may be passed here.
void CloseHistory(History* history) { delete history; }

void EndReading(History&) {}

bool RecordNight(History&, const std::string&, const PackedStandings&, const KindTotals&, std::string& error) {
  error = NotBuiltIn;
  return false;
}

bool ForgetNight(History&, const std::string&, bool& recorded, std::string& error) {
  // Set even on failure, so that a caller never reads an uninitialized flag.
  recorded = false;
  error = NotBuiltIn;
  return false;
}

bool RedateNight(History&, const std::string&, const std::string&, RedateOutcome& outcome, std::string& error) {
  // A definite outcome beside the false return: no night was moved.
  outcome = RedateNoNight;
  error = NotBuiltIn;
  return false;
}

bool ReadNightTotals(History&, std::vector<NightTotals>&, std::string& error) {
  error = NotBuiltIn;
  return false;
}

bool VisitNights(History&, const std::string&, const std::string&, const NightVisit&, std::string& error) {
  error = NotBuiltIn;
  return false;
}

bool VisitLastNightsBefore(History&, const std::string&,
                           const std::function<void(int64_t, const std::string&, const std::string&)>&,
                           std::string& error, const std::vector<int64_t>*) {
  error = NotBuiltIn;
  return false;
}

bool VisitArrivals(History&, const std::string&, const std::string&,
                   const std::function<void(int64_t, const std::string&)>&, std::string& error) {
  error = NotBuiltIn;
  return false;
}

// With no `error` to fill, false is here a plain answer, not a failure.
bool HoldsRanks(const History&) { return false; }

bool ReadRanks(History&, const std::string&, std::vector<int32_t>&, std::string& error) {
  error = NotBuiltIn;
  return false;
}

bool VisitRanks(History&, const std::string&, const RanksVisit&, std::string& error) {
  error = NotBuiltIn;
  return false;
}

bool VisitPlayers(History&, const std::function<void(int64_t, const std::string&)>&, std::string& error) {
  error = NotBuiltIn;
  return false;
}

bool VisitPlayerRuns(History&, int64_t, const std::string&, const std::string&, const std::string&, const RunVisit&,
                     std::string& error) {
  error = NotBuiltIn;
  return false;
}

bool VisitRunsWithin(History&, const std::string&, const std::string&, const RunVisit&, std::string& error) {
  error = NotBuiltIn;
  return false;
}

bool ReadRunBefore(History&, int64_t, const std::string&, const std::string&, bool& found, std::string&, std::string&,
                   Standing&, std::string& error) {
  // Only `found` is set; the two strings and the Standing keep what the caller had in them.
  found = false;
  error = NotBuiltIn;
  return false;
}

bool ReadHallOfFame(History&, int, std::vector<BestScore>&, std::string& error, const std::string&, int32_t,
                    const std::vector<std::pair<int64_t, std::string>>*) {
  error = NotBuiltIn;
  return false;
}

// The vector gains nothing, so only the false return tells that no check was made.
bool CheckHistoryFile(History&, const std::string&, std::vector<std::string>&, std::string& error) {
  error = NotBuiltIn;
  return false;
}
