/* A drag source for the end-to-end tests: a window whose one area, dragged with the primary
 * button, offers the files named on the command line as text/uri-list (xdotool cannot start a
 * drag by itself). Usage: drag_source FILE... ; prints "ready" once the window is shown. */
#include <gtk/gtk.h>
#include <stdio.h>

static gchar **uris;

static void on_drag_data_get(GtkWidget *widget, GdkDragContext *context, GtkSelectionData *data,
                             guint info, guint time, gpointer user) {
    (void)widget; (void)context; (void)info; (void)time; (void)user;
    gtk_selection_data_set_uris(data, uris);
}

static gboolean on_mapped(GtkWidget *widget, GdkEvent *event, gpointer user) {
    (void)widget; (void)event; (void)user;
    printf("ready\n");
    fflush(stdout);
    return FALSE;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    uris = g_new0(gchar *, argc);
    for (int i = 1; i < argc; ++i) {
        GFile *file = g_file_new_for_commandline_arg(argv[i]);
        uris[i - 1] = g_file_get_uri(file);
        g_object_unref(file);
    }
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget *area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(area), gtk_label_new("drag me"));
    GtkTargetEntry target = {(gchar *)"text/uri-list", 0, 0};
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
    gtk_container_add(GTK_CONTAINER(window), area);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    g_strfreev(uris);
    return 0;
}
