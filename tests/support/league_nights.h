// League histories for the tests, made by the league's own store as import
// takes packets: each night its own packet, in the order given.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "companion/league/store.h"

// A night one board sends: its players in the packet's order.
struct SentNight {
  int64_t node;
  std::string night;
  std::vector<LeaguePlayer> players;
  std::string board = "";  // "" for "Board N"
};

constexpr char TestLeague[] = "Cinder League";

inline void TakeNights(const std::string& path, const std::vector<SentNight>& nights,
                       const std::string& league = TestLeague) {
  std::string error;
  const HistoryHandle history = OpenLeagueHistory(path, HistoryWriting, error);
  ASSERT_TRUE(history) << error;
  int64_t sequence = 0;
  for (const SentNight& sent : nights) {
    LeaguePacket packet;
    packet.league = league;
    packet.node = sent.node;
    packet.night = sent.night;
    packet.sequence = ++sequence;
    packet.board = sent.board.empty() ? "Board " + std::to_string(sent.node) : sent.board;
    packet.players = sent.players;
    ASSERT_TRUE(TakePackets(*history, {packet}, 1767225600 + sequence, error)) << sent.night << ": " << error;
  }
}
