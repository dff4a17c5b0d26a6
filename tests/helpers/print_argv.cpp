// Prints each of its arguments (after the program name) followed by a NUL byte, so tests can
// check that an argument list reaches a child unchanged.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) fwrite(argv[i], 1, strlen(argv[i]) + 1, stdout);
    fflush(stdout);
    return 0;
}
