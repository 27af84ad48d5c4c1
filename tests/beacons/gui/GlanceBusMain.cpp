// main() of the tests that run message buses of their own.
#include "GuiTestMain.h"

BEACONS_GUI_TEST_MAIN()
