// Making the cached Deno release zip; see deno_fixture.h.
#include "deno_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "platform_win.h"

namespace vantle::test {

namespace {

// Gives the raw wait status from std::system, so callers test only for zero. Commands wrap paths
// in single quotes because the shell parses the whole string.
int _sh(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

std::string deno_release_zip() {
    const std::string cache = std::string(VANTLE_BINARY_DIR) + "/test-cache";
    const std::string zip = cache + "/deno-2.9.6-x86_64-unknown-linux-gnu.zip";
    // This check needs no lock, since the zip only gets its name by a rename once fully written.
    if (platform_file_exists(zip)) return zip;
    platform_create_dirs(cache);
    // Test processes run side by side: one makes the zip while the others wait for it.
    const int lock = open((cache + "/deno.lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock < 0) return {};
    // Closing the descriptor releases the flock, so each early return below lets the next waiting
    // process in.
    struct Unlock {
        int fd;
        ~Unlock() { close(fd); }
    } unlock{lock};
    if (flock(lock, LOCK_EX) != 0) return {};
    // Looks again because another process may have finished the zip while this one waited for the
    // lock.
    if (platform_file_exists(zip)) return zip;
    const std::string tgz = cache + "/deno-linux-x64-glibc-2.9.6.tgz";
    if (!platform_file_exists(tgz) &&
        _sh("cd '" + cache + "' && npm pack --silent @deno/linux-x64-glibc@2.9.6 >/dev/null 2>&1") != 0)
        return {};
    const std::string stage = cache + "/deno-stage";
    // Clears whatever an interrupted run left behind, so tar unpacks into an empty folder.
    platform_delete_tree(stage);
    platform_create_dirs(stage);
    if (_sh("tar -xzf '" + tgz + "' -C '" + stage + "' package/deno") != 0) return {};
    const std::string part = zip + ".part";
    // The upper 16 bits of external_attr hold the Unix mode, here a regular file with 0755, so an
    // unzip that honours modes yields an executable.
    const int made = _sh("python3 -c 'import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[2], \"w\", zipfile.ZIP_DEFLATED)\n"
                         "i = zipfile.ZipInfo(\"deno\", (2026, 8, 19, 0, 0, 0))\n"
                         "i.external_attr = 0o100755 << 16\n"
                         "i.compress_type = zipfile.ZIP_DEFLATED\n"
                         "z.writestr(i, open(sys.argv[1], \"rb\").read())\n"
                         "z.close()' '" + stage + "/package/deno' '" + part + "'");
    platform_delete_tree(stage);
    if (made != 0 || !platform_rename_replace(part, zip)) return {};
    return zip;
}

}  // namespace vantle::test
