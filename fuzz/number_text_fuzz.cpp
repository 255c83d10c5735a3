// The number text: reading any text, and writing what was read, never fails; a finite number
// written and read again is the value of its fifteen-digit text.
#include "fuzz_files.h"
#include "number_text.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const double value = NumberFromText(Bytes(data, size));
    const std::string text = TextFromNumber(value);
    const double back = NumberFromText(text);
    if (std::isnan(value) != std::isnan(back)) std::abort();
    if (!std::isnan(value) && TextFromNumber(back) != text) std::abort();
    return 0;
}
