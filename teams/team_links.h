#pragma once

#include "game_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The teams' links of a game: one secret token per team, kept in the game's record (when it has
// one) so that the links still work once the game is resumed.

namespace teams {

// The tokens of teams 1 to `teams`, team 1 first: those the record keeps for the game, and a
// fresh one for every team that has none yet, written to the record. Without a record or a
// game, every token is fresh. A token that could not be made or written is said in the fault;
// the tokens had are returned all the same (a team without one has an empty text).
Outcome<std::vector<std::string>> TokensForGame(GameRecord* record,
                                                std::optional<std::int64_t> game, int teams);

// A fresh token for one team, written to the record; the old one no longer counts.
Outcome<std::string> ReplaceTeamToken(GameRecord* record, std::optional<std::int64_t> game,
                                      int team);

// The path of a team's link: "/e/TOKEN".
std::string LinkPath(const std::string& token);

}  // namespace teams
