#pragma once

#include "game_ports.h"

#include <string>
#include <string_view>

// A window without a screen: keeps the captions and the log as the main window would show them.
class RecordingView final : public GameView {
public:
    void SetRoundCaption(std::string_view caption) override { round_caption = caption; }
    void SetSubmitButton(std::string_view caption, bool enabled) override {
        submit_caption = caption;
        submit_enabled = enabled;
    }
    void AppendLog(std::string_view line) override { log += line; }

    std::string round_caption;
    std::string submit_caption;
    bool submit_enabled = true;
    std::string log;
};
