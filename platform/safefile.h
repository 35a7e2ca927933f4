#pragma once
// The one way a file of the system is replaced: the new content goes to a temporary file with a
// unique name beside the target, is flushed to disk, takes the target's permission bits, and is
// renamed over the target; then the directory is flushed. A crash leaves the old file or the new
// one, never a mix, and a failed save leaves the target untouched and no temporary file behind.
//
// Nothing here throws (except on memory exhaustion). Calls on different targets may run on any
// threads at once; two saves of the same target at once both succeed and the last rename wins.

#include <string>
#include <string_view>

#include <sys/types.h>

namespace fax::platform {

// Which step of a save failed; the step decides what the caller tells the user.
enum class SaveStep {
    None,     // saved
    Create,   // the temporary file could not be made (missing folder, no right, no space)
    Write,    // writing, flushing or closing it failed
    Replace,  // it could not be renamed over the target
};

struct [[nodiscard]] SaveResult {
    SaveStep failed = SaveStep::None;
    int error = 0;  // errno of the failing call

    explicit operator bool() const { return failed == SaveStep::None; }
    // "<path>: <system text>" for the last error; empty when saved.
    std::string message(const std::string& path) const;
};

// Permission bits of the saved file: a target that exists keeps its own bits; a new one gets
// newMode exactly (the umask is not applied), unless keepMode is false.
struct SaveMode {
    mode_t newMode = 0600;
    bool keepMode = true;
};

// Replaces (or creates) `target` with `data`.
SaveResult saveFile(const std::string& target, std::string_view data, SaveMode mode = {});

// Replaces `target` with a copy of the file `source`. The target keeps its bits; a new one takes
// the source's. A source that cannot be read fails at the Write step. Without `replace` an
// existing target is left alone and the copy fails at the Replace step with EEXIST.
SaveResult saveCopy(const std::string& source, const std::string& target, bool replace = true);

// Moves the file `from` to `to`: one rename, or across file systems a copy as saveCopy makes it
// (but with the file's own bits, as a rename keeps them) and then the removal of `from`. Without
// `replace` a file at `to` is never replaced, not even one that appears meanwhile: the move fails
// at the Replace step with EEXIST and `from` stays.
SaveResult moveFile(const std::string& from, const std::string& to, bool replace);

// Whether `name` (a file name without folder) is one of the temporary names a save of the file
// named `targetName` makes: the target's name, ".tmp" and six letters or digits. Only these may
// be taken for what a killed writer left; a user's "<target>.backup" is no such name.
bool isPendingName(std::string_view targetName, std::string_view name);

// A temporary file beside a target for writers that need a path or a descriptor of their own
// (libtiff, Ghostscript, a stream): write it through fd() or path(), then commit() it. A file
// that is not committed is removed when the object goes away. Not shared between threads.
class PendingFile {
public:
    // Makes "<target>.tmpXXXXXX" (isPendingName) with the bits SaveMode gives (the target's
    // when it exists). Check result() before writing.
    explicit PendingFile(std::string target, SaveMode mode = {});
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Failure of creation (Create), or of the last commit(); None while usable.
    const SaveResult& result() const { return m_result; }
    const std::string& path() const { return m_path; }
    const std::string& target() const { return m_target; }

    // The open descriptor (-1 after release() or a failure). Still owned by this object.
    int fd() const { return m_fd; }
    // Hands the descriptor to a writer that closes it itself (libtiff); commit() reopens the
    // file by path to flush it.
    int release();
    // Closes the descriptor, for writers that open the path themselves.
    void close();

    // Writes all of `data` at the descriptor's position; false (result() Write) on failure.
    [[nodiscard]] bool write(std::string_view data);

    // Flushes the file, renames it over the target and flushes the directory. On failure the
    // temporary file is removed and the target stays as it was. Without `replace` an existing
    // target is kept and the commit fails at the Replace step with EEXIST. Once only.
    SaveResult commit(bool replace = true);

private:
    void fail(SaveStep step, int error);

    std::string m_target;
    std::string m_path;
    int m_fd = -1;
    bool m_done = false;
    SaveResult m_result;
};

}  // namespace fax::platform
