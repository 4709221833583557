// The game's three files, by the names the game gives them; each is looked
// up in its directory whatever the case of its letters (MatchFileNames).
#pragma once

inline constexpr char GameFileName[] = "User.dat";
inline constexpr char ScoreListName[] = "SCORES.TXT";
inline constexpr char UserListName[] = "UserList.Txt";
