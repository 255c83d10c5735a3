// The stored placement text: a value read back is written as the same value.
#include "fuzz_files.h"
#include "window_placement.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<float> value = PlacementValue(Bytes(data, size));
    if (value && std::isfinite(*value)) {
        const std::optional<float> back = PlacementValue(PlacementText(*value));
        if (!back || *back != *value) std::abort();
    }
    return 0;
}
