#include "companion/page/night_story.h"

#include <algorithm>
#include <map>

#include "companion/page/ranking.h"

namespace {

PlayerKey keyOf(const Standing& s) { return {s.record, s.name}; }

// The movers among `players` from the ranks `fromRank` gives (0: none),
// the biggest chosen before any is copied: most players move most nights.
template <typename From>
void moversOf(const std::vector<PlayerMoves>& players, From fromRank, std::vector<Mover>& up,
              std::vector<Mover>& down) {
  struct Moved {
    const PlayerMoves* player;
    int64_t from;
  };
  std::vector<Moved> climbed, fell;
  for (const PlayerMoves& p : players) {
    const int64_t from = fromRank(p);
    if (!from || from == p.rank) continue;
    (from > p.rank ? climbed : fell).push_back({&p, from});
  }
  for (const bool climbing : {true, false}) {
    std::vector<Moved>& moved = climbing ? climbed : fell;
    const size_t kept = std::min(moved.size(), MostMovers);
    // Biggest move first; equal moves by the better rank, and a tie in
    // record order: one order, whichever players moved.
    std::partial_sort(moved.begin(), moved.begin() + static_cast<std::ptrdiff_t>(kept), moved.end(),
                      [climbing](const Moved& a, const Moved& b) {
                        const int64_t ma = climbing ? a.from - a.player->rank : a.player->rank - a.from,
                                      mb = climbing ? b.from - b.player->rank : b.player->rank - b.from;
                        if (ma != mb) return ma > mb;
                        if (a.player->rank != b.player->rank) return a.player->rank < b.player->rank;
                        const Standing &sa = a.player->standing, &sb = b.player->standing;
                        return sa.record != sb.record ? sa.record < sb.record : sa.name < sb.name;
                      });
    for (size_t i = 0; i < kept; ++i)
      (climbing ? up : down).push_back({moved[i].player->standing, moved[i].player->rank, moved[i].from});
  }
}

// Tonight's players (best first) ranked by score gained since `back`
// nights before, equal gains in tonight's order.
void gainersOf(const std::vector<PlayerMoves>& players, bool week, std::vector<Gainer>& gained) {
  std::vector<Gainer> all;
  for (const PlayerMoves& p : players) {
    if (!(week ? p.rankBack7 : p.rankBack30)) continue;
    all.push_back({p.standing, static_cast<int64_t>(p.standing.score) - (week ? p.scoreBack7 : p.scoreBack30), 0});
  }
  std::vector<RankedPlayer> ranked;
  RankInListOrder(all, ranked);
  for (size_t i = 0; i < ranked.size() && i < MostGainers; ++i) {
    gained.push_back(all[static_cast<size_t>(ranked[i].index)]);
    gained.back().rank = ranked[i].rank;
  }
}

}  // namespace

void TellNight(StoryTeller& teller, const std::string& night, const std::vector<PlayerMoves>& players, bool told) {
  if (told && teller.fromFirstNight && teller.story.nights.empty())
    for (const PlayerMoves& p : players) teller.firstRanks[keyOf(p.standing)] = p.rank;
  if (told) {
    NightNews news;
    news.night = night;
    news.players = static_cast<int64_t>(players.size());
    for (const PlayerMoves& p : players) news.totalScore += p.standing.score;
    if (!players.empty()) {
      // Best first: the middle one, or the two middle ones' mean, rounded down.
      const size_t n = players.size();
      const int64_t a = players[(n - 1) / 2].standing.score, b = players[n / 2].standing.score;
      const int64_t sum = a + b;
      news.medianScore = sum >= 0 ? sum / 2 : -((-sum + 1) / 2);
      news.hasLeader = true;
      news.leader = players.front().standing;
      const NightNews* last = teller.story.nights.empty() ? nullptr : &teller.story.nights.back();
      news.leaderNights =
          last && last->hasLeader && keyOf(last->leader) == keyOf(news.leader) ? last->leaderNights + 1 : 1;
    }
    moversOf(
        players, [](const PlayerMoves& p) { return p.seenBefore ? p.previousRank : 0; }, news.climbers, news.fallers);
    for (const PlayerMoves& p : players)
      if (!p.seenBefore) {
        ++news.joinedCount;
        if (news.joined.size() < MostMovers) news.joined.push_back(p.standing);
      }
    if (teller.hasBefore) {
      // One player a record on a night: the record finds it, the name says
      // whether it is the same player. An open table of twice the night's
      // players, made again in the same room each night.
      std::vector<const Standing*>& here = teller.here;
      size_t size = 16;
      while (size < 2 * players.size()) size *= 2;
      here.assign(size, nullptr);
      const auto slot = [&](int64_t record) {
        size_t at = std::hash<int64_t>()(record) & (size - 1);
        while (here[at] && here[at]->record != record) at = (at + 1) & (size - 1);
        return at;
      };
      for (const PlayerMoves& p : players) {
        const size_t at = slot(p.standing.record);
        if (!here[at]) here[at] = &p.standing;
      }
      for (const PlayerMoves& p : teller.before) {
        const Standing* found = here[slot(p.standing.record)];
        if (!found || found->name != p.standing.name) {
          ++news.leftCount;
          if (news.left.size() < MostMovers) news.left.push_back({p.standing, p.rank, teller.beforeNight});
        }
      }
    }
    teller.story.nights.push_back(news);
  }
  teller.before = players;
  teller.hasBefore = true;
  teller.beforeNight = night;
}

void FinishStory(StoryTeller& teller) {
  NightStory& story = teller.story;
  if (story.nights.empty()) return;
  const std::vector<PlayerMoves>& tonight = teller.before;
  moversOf(
      tonight, [](const PlayerMoves& p) { return p.rankBack7; }, story.climbers7, story.fallers7);
  if (teller.fromFirstNight && story.nights.size() <= 30) {
    // Not 30 nights back yet: the moves since the first recorded night.
    story.nights30 = story.nights.size();
    const auto& first = teller.firstRanks;
    moversOf(
        tonight,
        [&first](const PlayerMoves& p) {
          const auto found = first.find(keyOf(p.standing));
          return found == first.end() ? 0 : found->second;
        },
        story.climbers30, story.fallers30);
  } else {
    moversOf(
        tonight, [](const PlayerMoves& p) { return p.rankBack30; }, story.climbers30, story.fallers30);
  }
  gainersOf(tonight, true, story.gained7);
  gainersOf(tonight, false, story.gained30);
  // The last 7 recorded nights: who joined, and who left and is not back.
  // Counted whole; the lists name the latest first.
  std::map<PlayerKey, bool> here, named;
  for (const PlayerMoves& p : tonight) here[keyOf(p.standing)] = true;
  const size_t count = story.nights.size();
  const size_t week = count > 7 ? count - 7 : 0;
  for (size_t i = count; i-- > week;) {
    const NightNews& n = story.nights[i];
    story.joined7Count += n.joinedCount;
    for (const Standing& s : n.joined)
      if (story.joined7.size() < MostMovers) story.joined7.push_back(s);
  }
  // Leavers are read again from tonight's view: a player who left twice
  // counts once, and one who is back does not count.
  for (size_t i = count; i-- > week;)
    for (const Leaver& l : story.nights[i].left) {
      const PlayerKey key = keyOf(l.standing);
      if (here.count(key) || named.count(key)) continue;
      named[key] = true;
      ++story.left7Count;
      if (story.left7.size() < MostMovers) story.left7.push_back(l);
    }
}

void AddEarlierLeaderNights(NightStory& story, int64_t earlier) {
  for (size_t i = 0; i < story.nights.size() && story.nights[i].hasLeader &&
                     story.nights[i].leaderNights == static_cast<int64_t>(i) + 1;
       ++i)
    story.nights[i].leaderNights += earlier;
}
