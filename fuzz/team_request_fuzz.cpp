// The teams' server's reading of a request: any bytes give a head, a route and an order that
// keep to their limits, or are refused; any text written as JSON reads back as a JSON string.
#include "team_protocol.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckOrder(const teams::OrderBody& order) {
    if (!order.error.empty()) {
        Check(order.texts == OrderRow{} && !order.round);
        return;
    }
    for (const std::string& text : order.texts) Check(ValidOrderText(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const teams::RequestHead head = teams::ParseRequestHead(bytes);
    if (head.status == teams::RequestHead::Status::Complete) {
        Check(head.head_size <= bytes.size() && head.head_size <= teams::kMaxHeadBytes);
        const teams::Route route = teams::RouteOf(head.target);
        Check(route.token.size() <= 64 && route.name.size() <= 64);
        if (route.kind == teams::Route::Kind::NotFound) Check(route.token.empty());
        if (route.kind != teams::Route::Kind::NotFound) Check(!route.token.empty());
        const std::string_view rest = bytes.substr(head.head_size);
        CheckOrder(teams::ParseOrderBody(rest.substr(0, head.content_length)));
    }
    CheckOrder(teams::ParseOrderBody(bytes));

    // Any text, written as a JSON string, is read back as valid JSON; a valid order text comes
    // back the same.
    const std::string json = "{\"aereo\":" + teams::JsonString(bytes) +
                             ",\"rodo\":\"\",\"ferro\":\"\",\"hidro\":\"\"}";
    const teams::OrderBody echoed = teams::ParseOrderBody(json);
    Check(echoed.error != "O pedido não é um JSON válido.");
    if (ValidOrderText(bytes)) Check(echoed.error.empty() && echoed.texts[0] == bytes);

    const std::vector<std::string> lines = teams::TeamLogLines(bytes, 7);
    for (const std::string& line : lines) Check(line.find('\n') == std::string::npos);
    return 0;
}
