// The baseline process of the whole-process load comparison: reads a GIF file with giflib's
// DGifSlurp (every frame decoded) and nothing else. Exit code 1 when the file does not decode.
#include <gif_lib.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: slurp_only FILE.gif\n");
        return 2;
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(argv[1], &error);
    if (!gif) return 1;
    const bool ok = DGifSlurp(gif) == GIF_OK;
    std::printf("%d frames\n", ok ? gif->ImageCount : 0);
    DGifCloseFile(gif, &error);
    return ok ? 0 : 1;
}
