/* A pointer for a compositor that has none (a headless wlroots session): the system tests move it
 * and press its buttons through the compositor's virtual pointer interface.
 *
 * Usage: quorvel-test-vpointer WIDTH HEIGHT   (the size of the output layout, for absolute moves)
 * Reads one command a line from standard input and answers "ok" once the compositor has it:
 *   move X Y        puts the pointer at X,Y of the layout
 *   down B / up B   presses or releases button B (1 left, 2 middle, 3 right)
 *   click B         both
 * Ends at the end of its input. */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include "virtual-pointer-v1-client-protocol.h"

struct globals {
  struct wl_seat* seat;
  struct zwlr_virtual_pointer_manager_v1* manager;
};

static void global_added(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version) {
  struct globals* g = data;
  (void)version;
  if (strcmp(interface, wl_seat_interface.name) == 0 && g->seat == NULL) {
    g->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    g->manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  }
}

static void global_removed(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {global_added, global_removed};

static uint32_t now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

static int button_code(int button) {
  switch (button) {
    case 1:
      return BTN_LEFT;
    case 2:
      return BTN_MIDDLE;
    case 3:
      return BTN_RIGHT;
    default:
      return -1;
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  const uint32_t width = (uint32_t)strtoul(argv[1], NULL, 10);
  const uint32_t height = (uint32_t)strtoul(argv[2], NULL, 10);

  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "no Wayland display\n");
    return 1;
  }
  struct globals g = {NULL, NULL};
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &g);
  wl_display_roundtrip(display);
  if (g.manager == NULL) {
    fprintf(stderr, "the compositor offers no virtual pointer\n");
    return 1;
  }
  struct zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.manager, g.seat);
  wl_display_roundtrip(display);

  char line[128];
  while (fgets(line, sizeof line, stdin) != NULL) {
    int a = 0;
    int b = 0;
    int ok = 1;
    if (sscanf(line, "move %d %d", &a, &b) == 2 && a >= 0 && b >= 0) {
      zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)a, (uint32_t)b, width, height);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if ((sscanf(line, "down %d", &a) == 1 || sscanf(line, "up %d", &a) == 1 ||
                sscanf(line, "click %d", &a) == 1) &&
               button_code(a) >= 0) {
      const uint32_t code = (uint32_t)button_code(a);
      if (line[0] != 'u') {
        zwlr_virtual_pointer_v1_button(pointer, now_ms(), code, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(pointer);
      }
      if (line[0] != 'd') {
        zwlr_virtual_pointer_v1_button(pointer, now_ms(), code, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
      }
    } else {
      ok = 0;
    }
    if (wl_display_roundtrip(display) < 0) {
      fprintf(stderr, "the compositor went away\n");
      return 1;
    }
    printf(ok ? "ok\n" : "bad command\n");
    fflush(stdout);
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
