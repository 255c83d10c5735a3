/*
 * Makes and keeps the secret token behind each team's link. TokensForGame reuses the tokens the
 * record holds and fills each gap with NewToken, writing it back. ReplaceTeamToken overwrites one
 * team's token, and LinkPath turns a token into the path that RouteOf reads.
 */
#include "team_links.h"

#include "team_protocol.h"

namespace teams {

Outcome<std::vector<std::string>> TokensForGame(GameRecord* record,
                                                std::optional<std::int64_t> game, int teams) {
    Outcome<std::vector<std::string>> result;
    result.value.resize(static_cast<std::size_t>(std::max(teams, 0)));
    const bool recorded = record != nullptr && game.has_value();
    if (recorded) {
        const Outcome<std::vector<TeamToken>> kept = record->TeamTokens(*game);
        // A failed read returns empty tokens for every team, with the read's fault, and makes no
        // fresh token.
        if (!kept) return {std::move(result.value), kept.fault};
        for (const TeamToken& token : kept.value) {
            // Tokens kept for team numbers outside 1..teams are ignored.
            if (token.team >= 1 && token.team <= teams)
                result.value[static_cast<std::size_t>(token.team - 1)] = token.token;
        }
    }
    for (int team = 1; team <= teams; ++team) {
        std::string& token = result.value[static_cast<std::size_t>(team - 1)];
        if (!token.empty()) continue;
        token = NewToken();
        if (token.empty()) {
            result.fault = "o sistema não deu números aleatórios para os convites";
            continue;
        }
        if (recorded) {
            // A token the record refused is dropped, so no team holds a link the record does not
            // keep. A later fault overwrites an earlier one.
            if (Fault fault = record->SetTeamToken(*game, team, token)) {
                token.clear();
                result.fault = fault;
            }
        }
    }
    return result;
}

Outcome<std::string> ReplaceTeamToken(GameRecord* record, std::optional<std::int64_t> game,
                                      int team) {
    Outcome<std::string> result;
    result.value = NewToken();
    if (result.value.empty()) {
        result.fault = "o sistema não deu números aleatórios para os convites";
        return result;
    }
    if (record != nullptr && game) {
        if (Fault fault = record->SetTeamToken(*game, team, result.value)) return {{}, fault};
    }
    return result;
}

std::string LinkPath(const std::string& token) {
    return "/e/" + token;
}

}  // namespace teams
