// A whole run of tarvok-sim: the input holds the parameters file, the orders and the draws,
// separated by lines "%%". Any input plays a game or is refused with a status and a message.
#include "fuzz_files.h"
#include "sim_run.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = Bytes(data, size);
    std::string_view parts[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t cut = i < 2 ? rest.find("\n%%\n") : std::string_view::npos;
        parts[i] = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 4);
    }
    std::filesystem::current_path(FuzzFolder());
    WriteFuzzFile("tarvok.dat", parts[0]);
    WriteFuzzFile("orders.txt", parts[1]);
    WriteFuzzFile("draws.txt", parts[2]);
    std::filesystem::remove(FuzzFolder() / "tarvok.opt");
    const SimResult result = RunSim({"--orders", "orders.txt", "--draws", "draws.txt"});
    if (result.status < 0 || result.status > 2) std::abort();
    if (result.status != 0 && result.err.empty()) std::abort();
    return 0;
}
