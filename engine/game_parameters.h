#pragma once

#include <array>
#include <string>

// The game's parameters, shared by the whole program; every field counts as 0 until loaded.
struct GameParameters {
    double taxa = 0;     // interest rate, % of the price per unit and round held
    double aereo = 0;    // cost per unit shipped by air
    double rodo = 0;     // by road
    double ferro = 0;    // by rail
    double hidro = 0;    // by waterway
    double fixo = 0;     // fixed cost per operator and round
    double falta = 0;    // shortage cost per unit of unmet demand and round
    double preco = 0;    // product price
    double tend = 0;     // demand trend, % per round
    double crise = 0;    // probability of a demand crisis, %
    double cria = 0;     // probability of an air crisis, %
    double crir = 0;     // road
    double crif = 0;     // rail
    double crih = 0;     // waterway
    double totoper = 0;  // number of operators, 1 to 99
    double rods = 0;     // number of rounds, 2 to 99

    int rodada = 0;    // the round being played; rods + 1 once the game is over
    double opcao = 0;  // 1 when submits are to reload the parameters file

    static constexpr int kCount = 16;

    // The sixteen parameters in the order of the parameters file and of the dialog.
    std::array<double*, kCount> Fields() {
        return {&taxa, &aereo, &rodo, &ferro, &hidro, &fixo, &falta,   &preco,
                &tend, &crise, &cria, &crir,  &crif,  &crih, &totoper, &rods};
    }
    std::array<double, kCount> Values() const {
        return {taxa, aereo, rodo, ferro, hidro, fixo, falta,   preco,
                tend, crise, cria, crir,  crif,  crih, totoper, rods};
    }
    void SetValues(const std::array<double, kCount>& values) {
        auto fields = Fields();
        for (int i = 0; i < kCount; ++i)
            *fields[static_cast<std::size_t>(i)] = values[static_cast<std::size_t>(i)];
    }

    // The values the dialog offers for a new game.
    static GameParameters SetupDefaults();
};

inline GameParameters GameParameters::SetupDefaults() {
    GameParameters p;
    p.SetValues({1, 5, 3, 2, 1, 5, 60, 80, 1, 5, 1, 2, 3, 5, 4, 6});
    return p;
}
