// The parameters and option files: any bytes load or give a fault, never a value past the
// bound, and leave the record untouched on a fault.
#include "fuzz_files.h"
#include "parameter_files.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = Bytes(data, size);
    WriteFuzzFile("tarvok.dat", bytes);
    WriteFuzzFile("tarvok.opt", bytes);
    ParameterFiles files(FuzzFolder());
    GameParameters parameters = GameParameters::SetupDefaults();
    if (files.LoadParameters(parameters)) {
        if (parameters.Values() != GameParameters::SetupDefaults().Values()) std::abort();
    } else {
        for (double value : parameters.Values()) {
            if (!(std::fabs(value) <= 1e9)) std::abort();
        }
    }
    files.ReadOption();
    return 0;
}
