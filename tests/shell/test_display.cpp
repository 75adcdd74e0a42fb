// The shell tests' connection to the test display. A display server can refuse a connection for a
// moment (a burst of test programs coming and going), and FLTK ends the program at the first
// refusal, so the connection is made here, before any window, with tries spread over a few seconds.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/x.H>

#include <unistd.h>

#include <cstdlib>

namespace {

class TestDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) return;  // FLTK says so at the first window
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (Display* display = XOpenDisplay(nullptr)) {
                fl_open_display(display);
                return;
            }
            usleep(100 * 1000);
        }
        // Still refused: FLTK's own attempt at the first window names the display and ends.
    }
};

const ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new TestDisplay);

}  // namespace
