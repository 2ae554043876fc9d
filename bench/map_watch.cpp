// SPDX-License-Identifier: GPL-3.0-or-later
// For bench/startup.sh: waits on the X server for the first top-level window to be mapped and
// prints, at that moment, the wall clock (s) and the CPU time the window's process had used on
// its main thread (ms, from its _NET_WM_PID). Polling for the window would be late by the poll's
// period and would load the server with its own requests. Prints "ready" once it is listening.
//   map_watch [timeout-seconds]
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

uint32_t PidOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t pidAtom) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    uint32_t pid = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        std::memcpy(&pid, xcb_get_property_value(reply), 4);
    std::free(reply);
    return pid;
}

} // namespace

int main(int argc, char** argv) {
    const int timeoutMs = (argc > 1 ? std::atoi(argv[1]) : 30) * 1000;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fputs("map_watch: no X server\n", stderr);
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    const char name[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    const xcb_atom_t pidAtom = atom ? atom->atom : XCB_NONE;
    std::free(atom);
    std::puts("ready");
    std::fflush(stdout);
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
                const double at = WallSeconds();
                if (!map->override_redirect) {
                    // The main thread's time on the CPU, read before anything else waits.
                    const uint32_t pid = PidOf(c, map->window, pidAtom);
                    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
                    double cpuNs = -1;
                    if (!(pid && stat >> cpuNs)) cpuNs = -1;
                    std::printf("%.6f %.3f %u\n", at, cpuNs / 1e6, pid);
                    std::free(e);
                    xcb_disconnect(c);
                    return 0;
                }
            }
            std::free(e);
        }
        if (xcb_connection_has_error(c)) return 1;
        ::poll(&fd, 1, 100);
    }
    std::fputs("map_watch: no window was mapped\n", stderr);
    xcb_disconnect(c);
    return 1;
}
