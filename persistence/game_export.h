#pragma once

#include "game_record.h"
#include "table_export.h"

#include <filesystem>
#include <vector>

// A recorded game as tables for grading: played again through the engine, one row per round
// and operator with the orders as typed, what was shipped, the crises, the arrivals, the demand,
// the units available and delivered, the stock or backlog, and every cost of the balance table
// both as shown (accumulated) and for that round alone.

// The sheets "rodadas", "parametros", "demanda" and "registro"; a fault when the game does not
// replay as recorded.
Fault GameSheets(const StoredGame& game, std::vector<ExportSheet>& sheets);

// Writes the game to a ".csv" (the rounds table) or ".xlsx" (every sheet) file.
Fault ExportGame(const StoredGame& game, const std::filesystem::path& to);
