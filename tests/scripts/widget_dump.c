/* A GTK module for the GUI tests of a program that they cannot look into otherwise (the i386
   program under qemu-i386, the program driven by clicks): every 300 ms it writes the title of
   each shown window, the labels of its buttons, the texts of its shown labels and entries to
   the file named by KES_WIDGET_DUMP, so that a test waits for what a window shows. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static const char* dump_path;

static void dump_widget(GtkWidget* w, gpointer file) {
    if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)))
        fprintf((FILE*)file, "button %s\n", gtk_button_get_label(GTK_BUTTON(w)));
    if (GTK_IS_LABEL(w) && gtk_widget_get_visible(w))
        fprintf((FILE*)file, "label %s\n", gtk_label_get_text(GTK_LABEL(w)));
    if (GTK_IS_ENTRY(w) && gtk_widget_get_visible(w))
        fprintf((FILE*)file, "entry %s\n", gtk_entry_get_text(GTK_ENTRY(w)));
    if (GTK_IS_CONTAINER(w)) gtk_container_forall(GTK_CONTAINER(w), dump_widget, file);
}

static gboolean dump_windows(gpointer unused) {
    (void)unused;
    gchar* tmp = g_strconcat(dump_path, ".new", NULL);
    FILE* f = fopen(tmp, "w");
    if (f) {
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next) {
            GtkWidget* w = GTK_WIDGET(l->data);
            if (!gtk_widget_get_visible(w)) continue;
            const gchar* title = gtk_window_get_title(GTK_WINDOW(w));
            fprintf(f, "window %s\n", title ? title : "");
            dump_widget(w, f);
        }
        g_list_free(all);
        fclose(f);
        rename(tmp, dump_path);
    }
    g_free(tmp);
    return TRUE;
}

G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv) {
    (void)argc;
    (void)argv;
    dump_path = getenv("KES_WIDGET_DUMP");
    if (dump_path && *dump_path) g_timeout_add(300, dump_windows, NULL);
}
