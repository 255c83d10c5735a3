// The orders reader: any bytes give orders inside the game's shape, or a fault.
#include "fuzz_files.h"
#include "input_files.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Orders orders;
    if (!ReadOrders(WriteFuzzFile("orders.txt", Bytes(data, size)), 6, 4, orders)) {
        for (const auto& [cell, order] : orders) {
            if (cell.first < 1 || cell.first > 6 || cell.second < 1 || cell.second > 4) std::abort();
            for (const std::string& text : order.cells) {
                if (text.size() > 3) std::abort();
            }
        }
    }
    return 0;
}
