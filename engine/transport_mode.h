#pragma once

#include <array>

// The four ways of shipping, always in this order: order columns 1 to 4 of matpri, cost and
// crisis fields, lead times 0 to 3 rounds.
enum class TransportMode { Aereo, Rodo, Ferro, Hidro };

constexpr std::array<TransportMode, 4> kTransportModes = {
    TransportMode::Aereo, TransportMode::Rodo, TransportMode::Ferro, TransportMode::Hidro};

// Rounds in transit: the shipment arrives this many rounds after the round it is shipped in.
constexpr int LeadTime(TransportMode mode) {
    return static_cast<int>(mode);
}

// Column of the mode in the order table.
constexpr int OrderColumn(TransportMode mode) {
    return static_cast<int>(mode) + 1;
}
