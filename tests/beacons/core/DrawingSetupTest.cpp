// How the window and its browser pane are drawn, from the user's environment.
#include "DrawingSetup.h"

#include <gtest/gtest.h>

namespace beacons {
namespace {

struct DrawingRow {
    const char* name;
    const char* quickBackend; // as the user set it ("" unset)
    const char* xcbGl;        // as the user set it ("" unset)
    const char* setBackend;   // what the program sets ("" nothing)
    const char* setXcbGl;     // what the program sets ("" nothing)
};

const DrawingRow kRows[] = {
    // Nothing set: software drawing, no OpenGL context made for the browser engine.
    {"fresh", "", "", "software", "none"},
    // The user's GL integration stays as it is.
    {"own_gl_integration", "", "xcb_glx", "software", ""},
    {"own_software_backend", "software", "", "", "none"},
    // A user who asks for OpenGL drawing gets it.
    {"own_opengl_backend", "rhi", "", "", ""},
    {"own_opengl_backend_and_gl", "rhi", "xcb_egl", "", ""},
};

TEST(DrawingSetup, ChoiceFollowsWhatTheUserSet) {
    for (const DrawingRow& row : kRows) {
        SCOPED_TRACE(row.name);
        const DrawingChoice choice = chooseDrawing(row.quickBackend, row.xcbGl);
        EXPECT_EQ(choice.quickBackend, QByteArray(row.setBackend));
        EXPECT_EQ(choice.xcbGlIntegration, QByteArray(row.setXcbGl));
    }
}

} // namespace
} // namespace beacons
