// The teams' server under a classroom's load, clients on threads of their own with blocking
// sockets, the server on the main thread's event loop as in the window.
//
//   teams_bench latency      99 teams, bursts of 99 orders posted at once alternating with
//                            bursts of 99 GETs of a constant file (the page's CSS), on kept-alive
//                            connections; prints each side's p99 and whether every order landed
//   teams_bench serve N      a 99 x 99 game served to N open pages (WebSockets) of another
//                            process; prints the server's own peak memory
//   teams_bench [--benchmark_*]  a submit at 99 x 99 with its push to 0 or 99 open pages

#include "game_engine.h"
#include "recording_view.h"
#include "team_clients.h"
#include "team_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kTeams = 99;

class StillClock final : public Clock {
public:
    int SecondsField() override { return 0; }
    std::uint64_t Reading() override { return 1; }
};

class FixedParameters final : public ParameterSource {
public:
    Fault LoadParameters(GameParameters& parameters) override {
        GameParameters values = GameParameters::SetupDefaults();
        values.totoper = kTeams;
        values.rods = 99;
        parameters.SetValues(values.Values());
        return {};
    }
    Option ReadOption() override { return {0.0, std::nullopt}; }
};

// A 99 x 99 game served on a free port, with no limit per address or token (every client here
// is one address, and each sends far more than a phone would).
struct ServedGame {
    GameParameters parameters;
    FixedParameters files;
    Pcg32Source source;
    StillClock clock;
    RecordingView view;
    GameEngine engine{parameters, files, source, clock, view};
    TeamServer server{engine, [] { return std::string(); }};

    ServedGame() {
        engine.StartGame();
        std::vector<std::string> tokens;
        for (int team = 1; team <= kTeams; ++team) tokens.push_back("equipe" + std::to_string(team));
        server.SetTokens(tokens);
        TeamServer::Options options;
        options.port = 0;
        options.per_address_per_second = 0;
        options.per_token_per_second = 0;
        if (!server.Open(options).isEmpty()) std::abort();
    }
};

void RunUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

Pages OpenPages(ServedGame& game, int count) {
    Pages pages;
    for (int team = 1; team <= count; ++team)
        pages.push_back(std::make_unique<Page>(game.server.Port(), "equipe" + std::to_string(team)));
    RunUntil([&] { return game.server.OpenPages() == count; });
    RunUntil([&] {
        return std::all_of(pages.begin(), pages.end(), [](const auto& p) { return p->Received(); });
    });
    return pages;
}

double P99(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(0.99 * static_cast<double>(values.size() - 1))];
}

int Latency() {
    ServedGame game;
    const quint16 port = game.server.Port();
    constexpr int kBursts = 60;  // alternately orders and constant GETs
    std::vector<std::vector<double>> post_us(kTeams), get_us(kTeams);
    std::atomic<int> refused = 0;
    std::atomic<int> finished = 0;
    std::barrier start(kTeams);
    std::vector<std::thread> clients;
    for (int team = 1; team <= kTeams; ++team) {
        clients.emplace_back([&, team] {
            const int fd = Connect(port);
            const std::string path = "/e/equipe" + std::to_string(team);
            // A first burst, not counted, has every connection accepted before the timing.
            for (int burst = -1; burst < kBursts; ++burst) {
                std::string request;
                if (burst >= 0 && burst % 2 == 0) {
                    const std::string body = "{\"aereo\":\"" +
                                             std::to_string((burst * 7 + team) % 1000) +
                                             "\",\"rodo\":\"\",\"ferro\":\"1\",\"hidro\":\"\"}";
                    request = "POST " + path +
                              "/pedido HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                              "Content-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
                } else {
                    request = "GET " + path + "/app.css HTTP/1.1\r\nHost: x\r\n\r\n";
                }
                start.arrive_and_wait();
                const auto begin = std::chrono::steady_clock::now();
                SendAll(fd, request);
                const int status = ReadResponse(fd);
                const double us = std::chrono::duration<double, std::micro>(
                                      std::chrono::steady_clock::now() - begin)
                                      .count();
                if (status != 200) ++refused;
                if (burst < 0) continue;
                (burst % 2 == 0 ? post_us : get_us)[static_cast<std::size_t>(team - 1)].push_back(us);
            }
            ::close(fd);
            ++finished;
        });
    }
    RunUntil([&] { return finished == kTeams; });
    for (std::thread& client : clients) client.join();

    int landed = 0;
    for (int team = 1; team <= kTeams; ++team) {
        const int last = kBursts - 2;
        if (game.engine.OrderRowOf(team)[0] == std::to_string((last * 7 + team) % 1000)) ++landed;
    }
    std::vector<double> posts, gets;
    for (const auto& v : post_us) posts.insert(posts.end(), v.begin(), v.end());
    for (const auto& v : get_us) gets.insert(gets.end(), v.begin(), v.end());
    std::printf("orders posted %zu, refused %d, last orders in their rows %d of %d\n",
                posts.size(), refused.load(), landed, kTeams);
    std::printf("post_p99_us=%.0f get_p99_us=%.0f\n", P99(posts), P99(gets));
    return refused == 0 && landed == kTeams ? 0 : 1;
}

// The server's own peak memory, its clients in another process: the pages of a class are on
// the teams' phones, not on the teacher's computer.
int Serve(int pages) {
    ServedGame game;
    const quint16 port = game.server.Port();
    const pid_t clients = ::fork();
    if (clients == 0) {
        std::vector<std::unique_ptr<Page>> open;
        for (int team = 1; team <= pages; ++team)
            open.push_back(std::make_unique<Page>(port, "equipe" + std::to_string(team)));
        for (;;) ::pause();
    }
    RunUntil([&] { return game.server.OpenPages() == pages; });
    // Every page's first state written out.
    QElapsedTimer settle;
    settle.start();
    RunUntil([&] { return settle.elapsed() > 300; });
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    ::kill(clients, SIGKILL);
    ::waitpid(clients, nullptr, 0);
    std::printf("%d pages open, server_peak_kib=%ld\n", game.server.OpenPages(), usage.ru_maxrss);
    return 0;
}

// A submit at 99 x 99 and its push to every open page (state.range(0) of them), until every
// page has read the whole message: the states made, written on the pages' thread and read by
// the clients, this thread asleep meanwhile.
void BM_SubmitWithPages(benchmark::State& state) {
    auto game = std::make_unique<ServedGame>();
    auto pages = OpenPages(*game, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!game->engine.InPlay()) {
            state.PauseTiming();
            pages.clear();
            game = std::make_unique<ServedGame>();
            pages = OpenPages(*game, static_cast<int>(state.range(0)));
            state.ResumeTiming();
        }
        const std::vector<int> before = MessagesOf(pages);
        game->engine.SubmitRound();
        game->server.GameChanged();
        WaitForEveryPage(pages, before);
    }
}

// The states pushed after a submit at 99 x 99, made and not sent.
void BM_StatesOf99Teams(benchmark::State& state) {
    ServedGame game;
    for (int r = 0; r < 50; ++r) game.engine.SubmitRound();
    for (auto _ : state) {
        const auto shared =
            std::make_shared<const teams::SharedJson>(teams::SharedJsonOf(game.engine));
        auto crises = teams::CrisesByTeam("", kTeams);
        std::size_t bytes = 0;
        for (int team = 1; team <= kTeams; ++team) {
            const QString text = QString::fromStdString(teams::StateJson(teams::TeamViewOf(
                game.engine, team, teams::TeamAccess::Open, std::nullopt,
                std::move(crises[static_cast<std::size_t>(team - 1)]), shared)));
            bytes += static_cast<std::size_t>(text.toUtf8().size());
        }
        benchmark::DoNotOptimize(bytes);
        state.counters["bytes"] = static_cast<double>(bytes);
    }
}
BENCHMARK(BM_StatesOf99Teams)->Unit(benchmark::kMillisecond);

// One game per repetition: its 98 submits that leave it in play.
BENCHMARK(BM_SubmitWithPages)
    ->Arg(0)
    ->Arg(99)
    ->Iterations(98)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    TeamServer::BeforeApplication();
    QCoreApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "latency") == 0) return Latency();
    if (argc >= 3 && std::strcmp(argv[1], "serve") == 0) return Serve(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
