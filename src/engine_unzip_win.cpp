// Taking one program out of a downloaded zip archive with the system's tar.exe, which reads zip.
#include "engine.h"
#include "platform_win.h"

namespace vantle {

bool _engine_unzip_member(Engine& engine, const std::string& archive_path, const std::string& member_name,
                          const std::string& dest, std::string& error) {
    // The scratch folder lies beside dest, which lets a plain rename move the program into place.
    const std::string folder = dest + ".unzip";
    // Leftovers of an interrupted run must go first, or an old member could be taken for the one
    // just unpacked.
    platform_delete_tree(folder);
    if (!platform_create_dirs(folder)) {
        error = "Could not create " + folder;
        return false;
    }
    Tracked_Run tar = _run_tracked_process(engine, {_engine_sources().tar_program, "-xf", archive_path, "-C", folder},
                                           "", nullptr, nullptr, false);
    bool ok = false;
    // Tested first, so that a cancelled run is not reported as an unreadable archive.
    if (tar.cancelled) {
        error = "Cancelled";
    } else if (!tar.started || tar.exit_code != 0) {
        error = "The archive cannot be read (tar.exe code " + std::to_string(tar.started ? tar.exit_code : -1) + ")";
    } else {
        // Only this exact path is tried, so the member must lie at the archive's top level.
        const std::string member = platform_join(folder, member_name);
        platform_delete_file(dest);
        ok = platform_file_exists(member) &&
             (platform_rename_replace(member, dest) || platform_copy_file(member, dest));
        if (!ok) error = member_name + " is not in the archive";
    }
    // Reached after success, failure and cancelling alike.
    platform_delete_tree(folder);
    return ok;
}

}  // namespace vantle
