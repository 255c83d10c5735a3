#pragma once

#include <cstdint>
#include <vector>

// A source of uniform single-precision draws, 0 <= U < 1.
class UniformSource {
public:
    virtual ~UniformSource() = default;
    virtual float NextUniform() = 0;
    // Replaces the state of the source by one made from the seed.
    virtual void Seed(std::uint64_t seed) = 0;
};

// The clock that re-seeding reads.
class Clock {
public:
    virtual ~Clock() = default;
    // The seconds field of the current time of day, 0 to 59.
    virtual int SecondsField() = 0;
    // A reading of the clock at this moment, fine enough to tell two calls apart.
    virtual std::uint64_t Reading() = 0;
};

// The program's own generator: PCG32 (XSH RR), 64 bits of state. Seeding costs a few steps.
class Pcg32Source final : public UniformSource {
public:
    Pcg32Source();
    float NextUniform() override;
    void Seed(std::uint64_t seed) override;

private:
    std::uint32_t Next();
    std::uint64_t state_;
    std::uint64_t increment_;
};

// Replays a list of draws in order; seeding changes nothing. Running out throws
// DrawsExhausted.
class ListedDraws final : public UniformSource {
public:
    explicit ListedDraws(std::vector<float> draws) : draws_(std::move(draws)) {}
    float NextUniform() override;
    void Seed(std::uint64_t) override {}
    std::size_t Consumed() const { return next_; }

private:
    std::vector<float> draws_;
    std::size_t next_ = 0;
};

struct DrawsExhausted {
    std::size_t consumed;
};

// The system clock.
class SystemClock final : public Clock {
public:
    int SecondsField() override;
    std::uint64_t Reading() override;
};

// The draws of the game, in the forms the demand model and the settlement use.
class RandomDraws {
public:
    RandomDraws(UniformSource& source, Clock& clock) : source_(source), clock_(clock) {}

    float NextUniform() { return source_.NextUniform(); }

    // Re-seeds the source from the clock's reading when the clock's seconds field is not 0; at
    // second 0 the source's sequence simply goes on.
    void ReseedFromClock();

    // 0.42 ln(u): never above 0. A draw of exactly 0 counts as the source's smallest step,
    // 2^-24, so that no demand is ever infinite.
    static double LogDeviation(float u);

    // floor((100 - crise) / 100 + U): 0 (a demand crisis) with probability crise / 100.
    double DemandCrisisIndicator(double crise);

    // 1 + (U - 0.5)^2, from 1 to 1.25.
    double NoiseFactor();

    // floor(100 U + 0.5), a whole number from 0 to 100.
    double PercentScore();

private:
    UniformSource& source_;
    Clock& clock_;
};
