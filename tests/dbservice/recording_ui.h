// The user-interface seam as the database service operations see it: the status texts shown
// and how often pending events were processed, and the lines for the run's record.
#pragma once

#include <string>
#include <vector>

#include "installer/user_interface.h"

class RecordingUi : public installer::UserInterface {
public:
    std::vector<std::string> statusTexts;
    int processMessages = 0;
    std::vector<std::string> records;

    void ShowStatus(const std::string& text) override { statusTexts.push_back(text); }
    void SetProgress(double) override {}
    void ShowProgressBar() override {}
    void ShowErrMsg(const std::string&) override {}
    bool ShowConfirmMsg(const std::string&) override { return false; }
    bool ShowConfirmYesNoMsg(const std::string&) override { return false; }
    void ProcessMessages() override { ++processMessages; }
    void LogLine(const std::string& line) override { records.push_back(line); }
};
