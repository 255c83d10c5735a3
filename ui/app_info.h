#pragma once

// The web address at the end of both window captions. It names no real company.
inline constexpr char kWebAddress[] = "www.tarvok.example";
