// The few POSIX calls the portable core tests use for scratch folders and environment changes,
// given to the Windows build of those tests (force-included; mingw's C library lacks them).
#pragma once
#include <stdlib.h>
#include <unistd.h>

char* mkdtemp(char* pattern);
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
