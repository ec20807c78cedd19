/* The windows a compositor lists (ext-foreign-toplevel-list-v1), for compositors without a window
 * list of their own to ask (labwc): prints one line a window, its app_id, a tab and its title, and
 * ends. Fails with status 1 where the compositor offers no such list. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wayland-client.h>

#include "ext-foreign-toplevel-list-v1-client-protocol.h"

/* Windows beyond this many get no listener, so they are neither tracked nor printed. */
#define MAX_WINDOWS 64

struct window {
  char* app_id;
  char* title;
  /* Set once the compositor reports the window gone; such windows are left out of the output. */
  int closed;
};

struct state {
  struct ext_foreign_toplevel_list_v1* list;
  struct window windows[MAX_WINDOWS];
  int count;
};

/* Frees the previous text so a repeated title or app_id event leaks nothing, then keeps a copy of
   its own of the event's string. */
static void replace(char** field, const char* text) {
  free(*field);
  *field = strdup(text);
}

static void handle_closed(void* data, struct ext_foreign_toplevel_handle_v1* handle) {
  (void)handle;
  ((struct window*)data)->closed = 1;
}

/* Nothing happens per batch of events: the texts are read only after the round trips in main. */
static void handle_done(void* data, struct ext_foreign_toplevel_handle_v1* handle) {
  (void)data;
  (void)handle;
}

static void handle_title(void* data, struct ext_foreign_toplevel_handle_v1* handle, const char* title) {
  (void)handle;
  replace(&((struct window*)data)->title, title);
}

static void handle_app_id(void* data, struct ext_foreign_toplevel_handle_v1* handle, const char* app_id) {
  (void)handle;
  replace(&((struct window*)data)->app_id, app_id);
}

static void handle_identifier(void* data, struct ext_foreign_toplevel_handle_v1* handle, const char* id) {
  (void)data;
  (void)handle;
  (void)id;
}

static const struct ext_foreign_toplevel_handle_v1_listener handle_listener = {
    handle_closed, handle_done, handle_title, handle_app_id, handle_identifier};

static void list_toplevel(void* data, struct ext_foreign_toplevel_list_v1* list,
                          struct ext_foreign_toplevel_handle_v1* handle) {
  struct state* s = data;
  (void)list;
  /* The table is full: this handle stays without a listener and its events are dropped. */
  if (s->count == MAX_WINDOWS) {
    return;
  }
  struct window* w = &s->windows[s->count++];
  /* The window's slot is the listener's data, so each handle's events write into its own entry. */
  ext_foreign_toplevel_handle_v1_add_listener(handle, &handle_listener, w);
}

static void list_finished(void* data, struct ext_foreign_toplevel_list_v1* list) {
  (void)data;
  (void)list;
}

static const struct ext_foreign_toplevel_list_v1_listener list_listener = {list_toplevel, list_finished};

static void global_added(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version) {
  struct state* s = data;
  (void)version;
  /* Binds only the first such global, at version 1, and routes its events to the shared state. */
  if (strcmp(interface, ext_foreign_toplevel_list_v1_interface.name) == 0 && s->list == NULL) {
    s->list = wl_registry_bind(registry, name, &ext_foreign_toplevel_list_v1_interface, 1);
    ext_foreign_toplevel_list_v1_add_listener(s->list, &list_listener, s);
  }
}

static void global_removed(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {global_added, global_removed};

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "no Wayland display\n");
    return 1;
  }
  /* Static so every field starts zeroed: no list, no windows, null texts and no closed flags. */
  static struct state s;
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &s);
  wl_display_roundtrip(display);
  /* After the first round trip the globals have been announced; a list still null means the
     compositor advertises none. */
  if (s.list == NULL) {
    fprintf(stderr, "the compositor offers no list of its windows\n");
    return 1;
  }
  /* The first round trip brings the windows, the second their titles and app_ids. */
  wl_display_roundtrip(display);
  wl_display_roundtrip(display);
  for (int i = 0; i < s.count; ++i) {
    if (!s.windows[i].closed) {
      /* A window that never sent an app_id or a title prints an empty field in its place. */
      printf("%s\t%s\n", s.windows[i].app_id ? s.windows[i].app_id : "",
             s.windows[i].title ? s.windows[i].title : "");
    }
  }
  wl_display_disconnect(display);
  return 0;
}
