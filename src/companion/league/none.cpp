// The league in a build without libsodium or SQLite: every use says so.
#include "companion/league/signing.h"
#include "companion/league/store.h"

namespace {
#ifdef CINDERLATTICE_NO_HISTORY
// Which library is named is settled at compile time: with CINDERLATTICE_NO_HISTORY defined it is
// SQLite, otherwise libsodium.
const char NotBuiltIn[] = "this cinderlattice was built without SQLite and has no league";
#else
const char NotBuiltIn[] = "this cinderlattice was built without libsodium and has no league";
#endif
}  // namespace

bool LeagueBuiltIn(std::string& why) {
  why = NotBuiltIn;
  return false;
}

bool MakeKeyPair(std::string&, std::string&) { return false; }
bool PublicKeyOf(const std::string&, std::string&) { return false; }
// An empty signature is the refusal SignedPacket looks for: it then returns an empty packet, so
// nothing goes out unsigned.
std::string SignatureOf(const std::string&, const std::string&) { return ""; }
bool SignedBy(const std::string&, const std::string&, const std::string&) { return false; }
std::string DigestOf(const std::string&) { return ""; }
void WipeSecret(std::string& secret) { secret.clear(); }
std::string Base64Of(const std::string&) { return ""; }
bool FromBase64(const std::string&, std::string& bytes) {
  // Emptied as the libsodium build does when decoding fails, so that a caller's old contents
  // cannot pass for decoded bytes.
  bytes.clear();
  return false;
}

HistoryHandle OpenLeagueHistory(const std::string&, HistoryUse, std::string& error, HistoryFault* fault) {
  error = NotBuiltIn;
  // The fault is optional, so a null pointer is let by; the handle returned is null, and the
  // reason is in `error`.
  if (fault) *fault = HistoryUnreadable;
  return nullptr;
}
// The readers leave their output as it came, so a caller has to go by the result.
bool ReadNodesSent(History&, std::map<int64_t, NodeSent>&, std::string& error) {
  error = NotBuiltIn;
  return false;
}
bool TakePackets(History&, const std::vector<LeaguePacket>&, int64_t, std::string& error) {
  error = NotBuiltIn;
  return false;
}

bool TakePackets(History&, size_t, const NextPacket&, int64_t, std::string& error) {
  error = NotBuiltIn;
  return false;
}
bool ReadLeagueNodes(History&, std::vector<LeagueNode>&, std::string& error) {
  error = NotBuiltIn;
  return false;
}
bool ReadLeagueNodeNights(History&, std::vector<LeagueNode>&, std::string& error) {
  error = NotBuiltIn;
  return false;
}
bool VisitLeagueNodes(History&, std::vector<LeagueNode>&, const LeagueNightWanted&, const LeagueNodeVisit&,
                      std::string& error) {
  error = NotBuiltIn;
  return false;
}
