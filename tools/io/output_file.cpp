/*
 * Writes to a temporary file beside the target and moves it into place once the data is complete.
 * Open and Reserve both go through Create and differ in whether a stream stays open for the
 * caller. Commit or Discard then ends the job, and done_ records that, so the destructor's Discard
 * deletes nothing after a successful Commit. Standard output has no temporary file and is only
 * flushed.
 */
#include "io/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qzproc {

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path, std::string* error) {
    if (path == "-") {
        path_ = path;
        file_ = stdout;
        isStdout_ = true;
        return true;
    }
    return Create(path, true, error);
}

bool OutputFile::Reserve(const std::string& path, std::string* error) { return Create(path, false, error); }

bool OutputFile::Create(const std::string& path, bool keepOpen, std::string* error) {
    path_ = path;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = "cannot write '" + path + "': it is a directory";
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "out/a.wav" this gives "out/.a.wav.part-XXXXXX". Staying in the target's directory keeps
    // the later rename within one file system. mkstemp fills in the X's in place, so pattern then
    // holds the real name.
    std::string pattern = dir + "." + base + ".part-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        *error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    temp_ = pattern;
    // mkstemp makes the file private; give it the permissions a plain fopen would.
    const mode_t mask = umask(0);
    // umask can only be read by setting it, so the old value goes straight back. A mask of 022
    // gives the file mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    if (keepOpen) {
        file_ = fdopen(fd, "wb");
        if (file_ == nullptr) {
            *error = "cannot write '" + path + "': " + std::strerror(errno);
            close(fd);
            Discard();
            return false;
        }
    } else {
        close(fd);
    }
    return true;
}

bool OutputFile::Commit(std::string* error) {
    if (done_) return true;
    if (isStdout_) {
        done_ = true;
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            *error = "cannot write to standard output: " + std::string(std::strerror(errno));
            return false;
        }
        return true;
    }
    if (file_ != nullptr) {
        const bool bad = std::ferror(file_) != 0;
        // fclose may change errno, so the value is kept for the case where an earlier write had
        // already failed.
        const int saved = errno;
        const int rc = std::fclose(file_);
        // Cleared before Discard can run, which would otherwise close the stream a second time.
        file_ = nullptr;
        if (bad || rc != 0) {
            *error = "cannot write '" + path_ + "': " + std::strerror(bad ? saved : errno);
            Discard();
            return false;
        }
    }
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        *error = "cannot write '" + path_ + "': " + std::strerror(errno);
        Discard();
        return false;
    }
    done_ = true;
    return true;
}

void OutputFile::Discard() {
    if (file_ != nullptr && !isStdout_) std::fclose(file_);
    file_ = nullptr;
    if (!done_ && !temp_.empty()) unlink(temp_.c_str());
    done_ = true;
}

}  // namespace qzproc
