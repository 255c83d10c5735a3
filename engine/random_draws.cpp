#include "random_draws.h"

#include <chrono>
#include <cmath>

namespace {

constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kDefaultStream = 1442695040888963407ULL;

// Spreads the bits of a clock reading, whose low bits change fastest, over the whole seed.
std::uint64_t SplitMix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

}  // namespace

Pcg32Source::Pcg32Source() : state_(0x853C49E6748FEA9BULL), increment_(kDefaultStream) {}

std::uint32_t Pcg32Source::Next() {
    const std::uint64_t old = state_;
    state_ = old * kMultiplier + increment_;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
    const auto rot = static_cast<std::uint32_t>(old >> 59U);
    return (xorshifted >> rot) | (xorshifted << ((32U - rot) & 31U));
}

float Pcg32Source::NextUniform() {
    // The top 24 bits: every float of the form k / 2^24, each equally likely.
    return static_cast<float>(Next() >> 8U) * 0x1p-24F;
}

void Pcg32Source::Seed(std::uint64_t seed) {
    state_ = 0;
    increment_ = kDefaultStream;
    Next();
    state_ += SplitMix64(seed);
    Next();
}

float ListedDraws::NextUniform() {
    if (next_ == draws_.size()) throw DrawsExhausted{next_};
    return draws_[next_++];
}

int SystemClock::SecondsField() {
    // Time zones differ from UTC by whole minutes, so the local seconds field is the UTC one,
    // without the cost of a time-zone look-up at every re-seed.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<int>(seconds.count() % 60);
}

std::uint64_t SystemClock::Reading() {
    return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

void RandomDraws::ReseedFromClock() {
    // The source is re-seeded as many times in a row as the seconds field says. Each re-seed
    // replaces the whole state from the clock's reading of that moment, so a run of them leaves
    // exactly the state of the last one: one reading and one seed give the same outcome, at a
    // fraction of the cost of a submit that re-seeds for every operator.
    if (clock_.SecondsField() > 0) source_.Seed(clock_.Reading());
}

double RandomDraws::LogDeviation(float u) {
    const double draw = u > 0 ? static_cast<double>(u) : 0x1p-24;
    return 0.42 * std::log(draw);
}

double RandomDraws::DemandCrisisIndicator(double crise) {
    const double u = static_cast<double>(source_.NextUniform());
    return std::floor((100 - crise) / 100 + u);
}

double RandomDraws::NoiseFactor() {
    const double d = static_cast<double>(source_.NextUniform()) - 0.5;
    return 1 + d * d;
}

double RandomDraws::PercentScore() {
    const double u = static_cast<double>(source_.NextUniform());
    return std::floor(100 * u + 0.5);
}
