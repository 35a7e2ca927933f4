/* Writes a compound file with libgsf, as an independent writer for the compound-file tests:
 *   gsfwriter OUT SECTOR-SIZE
 * Layout (byte i of a stream with seed s is (i * 7 + s) & 0xFF):
 *   small (100 bytes, seed 1), large (10000, seed 2), 中文名 (3, seed 3),
 *   folder/inner (5000, seed 4), folder/sub/deep (10, seed 5), folder/sub/empty (0). */
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <stdio.h>
#include <stdlib.h>

static int put(GsfOutfile* dir, const char* name, size_t size, unsigned seed) {
    GsfOutput* out = gsf_outfile_new_child(dir, name, FALSE);
    guint8* bytes = g_malloc(size ? size : 1);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (guint8)((i * 7 + seed) & 0xFF);
    int ok = out && (size == 0 || gsf_output_write(out, size, bytes)) && gsf_output_close(out);
    g_free(bytes);
    if (out)
        g_object_unref(out);
    return ok;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: gsfwriter OUT SECTOR-SIZE\n");
        return 2;
    }
    gsf_init();
    GError* err = NULL;
    GsfOutput* sink = gsf_output_stdio_new(argv[1], &err);
    if (!sink) {
        fprintf(stderr, "%s\n", err ? err->message : "cannot create output");
        return 1;
    }
    GsfOutfile* ole = gsf_outfile_msole_new_full(sink, (guint)atoi(argv[2]), 64);
    g_object_unref(sink);
    GsfOutfile* folder = GSF_OUTFILE(gsf_outfile_new_child(ole, "folder", TRUE));
    GsfOutfile* sub = GSF_OUTFILE(gsf_outfile_new_child(folder, "sub", TRUE));
    int ok = put(ole, "small", 100, 1) && put(ole, "large", 10000, 2) && put(ole, "中文名", 3, 3) &&
             put(folder, "inner", 5000, 4) && put(sub, "deep", 10, 5) && put(sub, "empty", 0, 6);
    ok = gsf_output_close(GSF_OUTPUT(sub)) && ok;
    ok = gsf_output_close(GSF_OUTPUT(folder)) && ok;
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(sub);
    g_object_unref(folder);
    g_object_unref(ole);
    gsf_shutdown();
    return ok ? 0 : 1;
}
