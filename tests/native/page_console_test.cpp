// When the page's console messages reach standard output: the stage traces every
// render, so a normal run must stay quiet.
#include "host/app.h"

#include <gtest/gtest.h>

using vorlane::host::forward_page_console;

TEST(PageConsole, IsForwardedOnlyUnderAutomationOrTheDebugSwitch) {
    struct Case {
        bool automation;
        const char* debug_switch;
        bool forwarded;
    };
    const Case cases[] = {{false, nullptr, false}, {false, "", false},    {false, "0", false},
                          {false, "1", true},      {false, "yes", true},  {true, nullptr, true},
                          {true, "0", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(forward_page_console(c.automation, c.debug_switch), c.forwarded)
            << "automation " << c.automation << ", switch " << (c.debug_switch ? c.debug_switch : "(unset)");
    }
}
