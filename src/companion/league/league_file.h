// The league file: the league's name and its boards, each with its node
// number and the public key that signs its packets. The league's
// coordinator keeps it and every board copies it:
//   league NAME
//   node N "BOARD NAME" PUBLICKEY
// `#` starts a comment (outside a board's name).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LeagueBoard {
  int64_t node = 0;       // 1 to 65535
  std::string name;       // UTF-8, as the league file gives it
  std::string publicKey;  // raw bytes
};

struct LeagueFile {
  std::string name;  // UTF-8
  std::vector<LeagueBoard> boards;
};

constexpr int64_t MostNode = 65535;
constexpr size_t MostLeagueNameCharacters = 60;  // the league's and each board's

// Reads and checks the league file at `path`; `error` is why not, to
// follow "PATH: " (with the line, where one is at fault).
bool ReadLeagueFile(const std::string& path, LeagueFile& league, std::string& error);
// The same, from the file's text.
bool ParseLeagueFile(const std::string& text, LeagueFile& league, std::string& error);

// The board of `node`, or null.
const LeagueBoard* BoardOf(const LeagueFile& league, int64_t node);
