// `league`: a board's part in a league across boards. keygen makes the
// board's key pair, export writes its night as a signed packet into the
// mailer's outbound folder, import takes the packets that came in.
#include "companion/commands/commands.h"

namespace {

int runLeague(const Options&) { return 2; }

}  // namespace

const Command LeagueCommand = {"league",
                               "",
                               {},
                               false,
                               runLeague,
                               "league keygen|export|import",
                               "a league across boards: keys, packets out and in"};
