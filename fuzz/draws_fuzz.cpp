// The draws reader: any bytes give draws in [0, 1), or a fault.
#include "fuzz_files.h"
#include "input_files.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<float> draws;
    if (!ReadDraws(WriteFuzzFile("draws.txt", Bytes(data, size)), draws)) {
        for (float u : draws) {
            if (!(u >= 0 && u < 1)) std::abort();
        }
    }
    return 0;
}
