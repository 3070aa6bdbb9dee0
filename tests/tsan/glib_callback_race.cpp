// A data race on purpose: a std::thread writes a value that a GLib idle callback reads, with
// nothing ordering the two. ThreadSanitizer, with the project's suppressions, must report it:
// our own code running inside a GLib callback stays in the race check.
#include <glib.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

int shared_value = 0;
// Relaxed, so the reader waits for the write without the two being ordered for ThreadSanitizer.
std::atomic<bool> written{false};

gboolean read_in_idle_callback(gpointer loop) {
    while (!written.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
    }
    std::printf("read %d\n", shared_value);
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::thread writer([] {
        shared_value = 1;
        written.store(true, std::memory_order_relaxed);
    });
    g_idle_add(read_in_idle_callback, loop);
    g_main_loop_run(loop);
    writer.join();
    g_main_loop_unref(loop);
}
